"""Callbacks as docs/callbacks.md describes them: do_job returns once the
last live-data callback of its job has returned, and a callback slower than
the data holds back the replies to its link's requests."""

import threading

import marlek_link as ml
from support.links import connected_link

# Bound of a wait for an event that the test itself brings about.
EVENT_WAIT_S = 60


def test_do_job_returns_after_the_last_live_data_callback(fake_workstation, testing):
    link = connected_link(fake_workstation)
    seen = []
    running = threading.Event()

    def rows_arrived(rows):
        running.set()
        # Work the script does with the rows, slow enough that the job's end
        # arrives while it runs.
        threading.Event().wait(0.05)
        seen.extend(rows)
        running.clear()

    try:
        link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(rows_arrived))
        job = testing.cv_job()
        assert not link.do_job(job)
        assert not running.is_set()
        rows_when_returned = len(seen)
        dataset = link.get_job_result_data(job)
        assert isinstance(dataset, ml.DcDataset)
        assert rows_when_returned == dataset.get_row_count()
    finally:
        link.disconnect()


def test_a_callback_slower_than_the_data_holds_back_its_links_requests(fake_workstation, testing):
    link = connected_link(fake_workstation)
    entered = threading.Event()
    release = threading.Event()

    def rows_arrived(rows):
        entered.set()
        release.wait(EVENT_WAIT_S)

    outcome = {}
    try:
        link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(rows_arrived))
        job = testing.cv_job()
        runner = threading.Thread(target=lambda: outcome.setdefault("job", link.do_job(job)))
        runner.start()
        assert entered.wait(EVENT_WAIT_S)
        # The workstation answers at once; the answer waits behind the callback.
        link.set_request_timeout(1.0)
        status = link.get_workstation_status()
        release.set()
        runner.join(EVENT_WAIT_S)
        assert isinstance(status, ml.ErrorObject)
        assert status.get_error_code_enum() == ml.ErrorCodeEnum.OPERATION_TIMED_OUT
        assert not outcome["job"]
        # With the callback back, the link answers again.
        link.set_request_timeout(30.0)
        assert isinstance(link.get_workstation_status(), ml.WorkstationStatus)
    finally:
        release.set()
        link.disconnect()
