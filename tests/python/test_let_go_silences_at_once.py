"""From the moment a let-go begins (disconnect, or the interpreter's exit)
no callback of the link starts, not even for events that have already
arrived; the exit lets go of every link at once, and does not wait for
close frames that a hung workstation never answers."""

import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import marlek_link as ml

from support.child_interpreter import ChildInterpreter

Handler = ml.MarlekLinkEventHandler

# Generous: only a hang takes this long.
BOUND_S = 60


def test_no_callback_starts_once_disconnect_is_called(fake_workstation, testing):
    # The job's rows events arrive back to back.
    fake_workstation.command(do="no_pauses")
    link = ml.MarlekLink(fake_workstation.host, fake_workstation.port)
    assert not link.connect()
    log, running, release = [], threading.Event(), threading.Event()

    def on_rows(_):
        log.append("start")
        running.set()
        release.wait(BOUND_S)

    link.set_event_handler(Handler.make_live_data_rows_event_handler(on_rows))
    job = threading.Thread(target=link.do_job, args=(testing.cv_job(),))
    job.start()
    assert running.wait(BOUND_S)
    # Sent in full after the job's other rows events, which have thus
    # arrived: a disconnect that does not silence the link at once starts
    # their callbacks.
    fake_workstation.command(do="job_done_sent")
    interval = sys.getswitchinterval()
    # This thread keeps the interpreter lock from the mark until disconnect
    # lets it go: the released callback can return only then, and the next
    # one start.
    sys.setswitchinterval(1000)
    try:
        log.append("disconnect")
        release.set()
        link.disconnect()
    finally:
        sys.setswitchinterval(interval)
    job.join(BOUND_S)
    assert not job.is_alive()
    assert log[log.index("disconnect") :] == ["disconnect"]


# argv: host, port, the number of links. Every link runs a job whose rows
# events come back to back, and its rows callback takes 0.2 s, so that each
# link has callbacks queued when the script ends. The log of callback starts
# and the script's end is printed by an exit function registered before the
# module was imported, which runs after the module's exit hook.
SLOW_CALLBACKS_CHILD = """
    import atexit, datetime, sys, threading, time

    log = []
    atexit.register(lambda: print("\\n".join(log), flush=True))

    import marlek_link as ml
    import _marlek_testing as testing

    host, port, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    started = threading.Semaphore(0)

    def streaming():
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(datetime.timedelta(seconds=30))
        first = [True]

        def on_rows(_):
            log.append("start")
            if first[0]:
                first[0] = False
                started.release()
            time.sleep(0.2)

        link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(on_rows))
        assert not link.connect()
        threading.Thread(target=link.do_job, args=(testing.cv_job(),), daemon=True).start()
        return link

    links = [streaming() for _ in range(count)]
    for _ in links:
        assert started.acquire(timeout=60)
    print("ending", flush=True)
    # Nothing lets the interpreter lock go from here to the module's exit
    # hook: a callback that starts after the mark starts after the hook began.
    sys.setswitchinterval(1000)
    log.append("end")
    """


def test_no_callback_starts_once_the_script_has_ended(fake_workstation, testing):
    fake_workstation.command(do="no_pauses")

    def run(_):
        with ChildInterpreter(SLOW_CALLBACKS_CHILD, fake_workstation.host, fake_workstation.port, 8,
                              testing=testing) as child:
            return child.finish(BOUND_S)

    with ThreadPoolExecutor(3) as pool:
        results = list(pool.map(run, range(3)))
    for ended in results:
        assert ended.returncode == 0, ended.err
        assert "end" in ended.lines, ended.err
        after = ended.lines[ended.lines.index("end") + 1 :]
        assert after.count("start") == 0, f"{after.count('start')} callbacks started after the script's end"


# argv: host, port, the number of links, and for TLS the test CA's file.
# The workstation completes each upgrade and then reads nothing: no close
# frame is ever answered.
HUNG_WORKSTATION_CHILD = """
    import sys
    import marlek_link as ml

    host, port, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    ca_files = sys.argv[4:]
    flags = ml.MarlekLinkConnectionFlags.NONE
    if ca_files:
        flags = ml.MarlekLinkConnectionFlags.USE_SSL | ml.MarlekLinkConnectionFlags.SSL_DO_NOT_USE_SYSTEM_CAS
    links = [ml.MarlekLink(host, port, flags) for _ in range(count)]
    for link in links:
        if ca_files:
            link.ssl_set_tls_configuration(ml.TlsConfiguration(ca_files))
        assert not link.connect()
    print("ending", flush=True)
    """

# The exit ends within about a second however many links hang; waiting out
# each close frame's limit one after another took 30 s per link.
HUNG_EXIT_BOUND_S = 20


@pytest.mark.parametrize("tls", [False, True], ids=["plain", "tls"])
def test_exit_does_not_wait_for_a_hung_workstations_answers(fake_workstation_with, testing, tmp_path, tls):
    material = tmp_path / "tls"
    options = ["--pause-reading-after-upgrade"] + (["--tls-dir", str(material)] if tls else [])
    server = fake_workstation_with(*options)
    # The certificate is made for "localhost".
    host, ca_files = ("localhost", [str(material / "test-ca.pem")]) if tls else (server.host, [])
    with ChildInterpreter(HUNG_WORKSTATION_CHILD, host, server.port, 3, *ca_files, testing=testing) as child:
        assert child.next_line() == "ending", child.finish().err
        ending = time.monotonic()
        ended = child.finish(BOUND_S * 2)
        seconds = time.monotonic() - ending
    assert ended.returncode == 0, ended.err
    assert seconds < HUNG_EXIT_BOUND_S, ended.err
