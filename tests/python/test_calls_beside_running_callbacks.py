"""Calls of the main thread and other threads beside a callback of the link
that runs long or never returns: a registration waits for the running
callback only, not for the ones queued behind it; connect, waiting for the
callback of the session it replaces, and do_job, whose job is cancelled
while a callback runs, end on Ctrl-C; cancel_pending_operations ends such a
do_job on another thread; do_job and wait_for_job_to_finish beside such a
callback end on Ctrl-C or a cancellation, and a job cancelled before the
connection's thread could write its start is never started. Each case runs
in a child interpreter whose callbacks wait for the test: a fault here is a
call that never ends."""

import signal

import pytest

from support.child_interpreter import ChildInterpreter
from support.interrupts import (
    EVENT_TIMEOUT_S,
    INTERRUPTIBLE,
    REACTION_BOUND_S,
    interrupt,
    lines_after_the_call,
    next_own_line,
    own_lines,
)
from support.started_jobs import started_jobs

# The callback that a Ctrl-C case runs beside waits for the test for twice
# the test's own wait, far beyond the reaction's bound: a Ctrl-C that took
# effect only once the callback had returned fails the test.
PRELUDE = INTERRUPTIBLE + """
    import datetime, threading

    import marlek_link as ml
    import _marlek_testing as testing

    Handler = ml.MarlekLinkEventHandler
    WAIT_S = EVENT_TIMEOUT_S


    def connected(host, port):
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(datetime.timedelta(minutes=10))
        assert not link.connect()
        return link
    """.replace("EVENT_TIMEOUT_S", str(EVENT_TIMEOUT_S))


# argv: host, port of a workstation that sends the rows of a job at once.
# Each rows callback waits until the test lets it go; SIGUSR1's handler
# lets the first one go. The main thread registers a handler while the first
# callback runs, with the other rows queued behind it, and prints how many
# callbacks started during the call.
REGISTRATION_CHILD = PRELUDE + """
    host, port = sys.argv[1:3]
    gates = [threading.Event() for _ in range(100)]
    started = []
    first_started = threading.Event()


    def on_rows(_):
        call = len(started)
        started.append(call)
        first_started.set()
        gates[call].wait(WAIT_S)


    signal.signal(signal.SIGUSR1, lambda *_: gates[0].set())
    link = connected(host, port)
    link.set_event_handler(Handler.make_live_data_rows_event_handler(on_rows))
    job = threading.Thread(target=link.do_job, args=(testing.cv_job(),), daemon=True)
    job.start()
    assert first_started.wait(WAIT_S)
    fresh = Handler.make_live_data_rows_event_handler(lambda rows: None)
    before = len(started)
    profiled(lambda: link.set_event_handler(fresh))
    print(len(started) - before, flush=True)
    for gate in gates:
        gate.set()
    job.join(WAIT_S)
    assert not job.is_alive()
    """


def test_a_registration_waits_for_the_running_callback_only(fake_workstation, testing):
    fake_workstation.command(do="no_pauses")
    with ChildInterpreter(REGISTRATION_CHILD, fake_workstation.host, fake_workstation.port, testing=testing) as child:
        assert lines_after_the_call(child, "set_event_handler"), child.finish().err
        child.process.send_signal(signal.SIGUSR1)
        ended = child.finish()

    assert ended.returncode == 0, ended.err
    # The callback after the running one may have started before the call
    # returned; the call used to wait for it, and for the ones after it.
    assert own_lines(ended) in (["0"], ["1"]), ended.err


# argv: host, port. The workstation drops the connection; the link's status
# callback does not return on DISCONNECTED until the test has ended the main
# thread's connect, which waits for it, by Ctrl-C. Then the link connects.
CONNECT_CHILD = PRELUDE + """
    host, port = sys.argv[1:3]
    entered = threading.Event()
    release = threading.Event()


    def on_status(status):
        if status == ml.MarlekLinkConnectionStatusEnum.DISCONNECTED and not entered.is_set():
            entered.set()
            release.wait(2 * WAIT_S)


    link = connected(host, port)
    link.set_connection_status_callback(on_status)
    print("connected", flush=True)
    assert entered.wait(WAIT_S)
    interrupted(lambda: profiled(link.connect))
    release.set()
    print("usable" if not link.connect() else "not usable", flush=True)
    """


def test_ctrl_c_ends_a_connect_that_waits_for_the_previous_sessions_callback(fake_workstation, testing):
    with ChildInterpreter(CONNECT_CHILD, fake_workstation.host, fake_workstation.port, testing=testing) as child:
        assert next_own_line(child) == "connected", child.finish().err
        fake_workstation.command(do="drop")
        assert lines_after_the_call(child, "connect"), child.finish().err
        answer, elapsed = interrupt(child, next_own_line)
        ended = child.finish()

    assert answer == "interrupted", ended.err
    assert elapsed < REACTION_BOUND_S
    assert (ended.returncode, own_lines(ended)) == (0, ["connected", "interrupted", "usable"]), ended.err


# argv: host, port, who ends the job: "ctrl-c" on the main thread, which
# runs it, or "cancel" from another thread. A rows callback of the link does
# not return until the test has seen the job end.
JOB_CHILD = PRELUDE + """
    host, port, ending = sys.argv[1:4]
    entered = threading.Event()
    release = threading.Event()


    def on_rows(_):
        if not entered.is_set():
            print("entered", flush=True)
            entered.set()
            # Beyond the test's own waits: only the test lets it return.
            release.wait(2 * WAIT_S)


    link = connected(host, port)
    link.set_event_handler(Handler.make_live_data_rows_event_handler(on_rows))
    if ending == "ctrl-c":
        interrupted(lambda: link.do_job(testing.cv_job()))
    else:
        outcome = []
        job = threading.Thread(target=lambda: outcome.append(link.do_job(testing.cv_job())))
        job.start()
        assert entered.wait(WAIT_S)
        link.cancel_pending_operations()
        print("cancelled", flush=True)
        job.join(WAIT_S)
        print(outcome[0].get_error_code_enum().name if outcome else "still running", flush=True)
    release.set()
    assert not link.do_job(testing.cv_job())
    print("usable", flush=True)
    """

JOB_ENDINGS = {
    "ctrl-c": ["entered", "interrupted", "usable"],
    "cancel": ["entered", "cancelled", "STOPPED_MANUALLY", "usable"],
}


def test_ctrl_c_ends_a_job_whose_callback_does_not_return(fake_workstation, testing):
    with ChildInterpreter(JOB_CHILD, fake_workstation.host, fake_workstation.port, "ctrl-c",
                          testing=testing) as child:
        assert child.next_line(EVENT_TIMEOUT_S) == "entered", child.finish().err
        answer, elapsed = interrupt(child)
        ended = child.finish()

    assert answer == "interrupted", ended.err
    assert elapsed < REACTION_BOUND_S
    assert (ended.returncode, ended.lines) == (0, JOB_ENDINGS["ctrl-c"]), ended.err


def test_cancelling_a_job_whose_callback_does_not_return(fake_workstation, testing):
    with ChildInterpreter(JOB_CHILD, fake_workstation.host, fake_workstation.port, "cancel",
                          testing=testing) as child:
        ended = child.finish()

    # The job used to end only with the callback, which waited for the test.
    assert (ended.returncode, ended.lines) == (0, JOB_ENDINGS["cancel"]), ended.err


# argv: host, port, the call made beside a rows callback of the link that
# does not return ("do_job" of a second job, or "wait_for_job_to_finish" of
# the first one), and who ends it: "ctrl-c" on the main thread, which makes
# it, or "cancel" from another thread, again and again until it ends, as
# Ctrl-C does. The callback returns once the call has ended; then the link
# asks for the status, which arrives after anything written before it.
BESIDE_CHILD = PRELUDE + """
    import time

    host, port, call, ending = sys.argv[1:5]
    entered = threading.Event()
    release = threading.Event()


    def on_rows(_):
        if not entered.is_set():
            entered.set()
            release.wait(2 * WAIT_S)


    link = connected(host, port)
    link.set_event_handler(Handler.make_live_data_rows_event_handler(on_rows))
    first = testing.cv_job()
    running = threading.Thread(target=link.do_job, args=(first,), daemon=True)
    running.start()
    assert entered.wait(WAIT_S)
    print("entered", flush=True)
    beside = getattr(link, call)
    job = testing.cv_job() if call == "do_job" else first
    if ending == "ctrl-c":
        interrupted(lambda: profiled(lambda: beside(job)))
    else:
        outcome = []
        made = threading.Thread(target=lambda: outcome.append(beside(job)), daemon=True)
        made.start()
        deadline = time.monotonic() + WAIT_S
        while made.is_alive() and time.monotonic() < deadline:
            link.cancel_pending_operations()
            made.join(0.05)
        print(outcome[0].get_error_code_enum().name if outcome else "still running", flush=True)
    release.set()
    running.join(WAIT_S)
    assert not running.is_alive()
    assert link.get_workstation_status()
    print("usable" if not link.do_job(testing.cv_job()) else "not usable", flush=True)
    """

BESIDE_ENDINGS = {
    "ctrl-c": ["entered", "interrupted", "usable"],
    "cancel": ["entered", "STOPPED_MANUALLY", "usable"],
}


@pytest.mark.parametrize("ending", sorted(BESIDE_ENDINGS))
@pytest.mark.parametrize("call", ["do_job", "wait_for_job_to_finish"])
def test_a_call_beside_a_running_callback_ends_and_starts_nothing(fake_workstation, testing, call, ending):
    with ChildInterpreter(BESIDE_CHILD, fake_workstation.host, fake_workstation.port, call, ending,
                          testing=testing) as child:
        assert next_own_line(child) == "entered", child.finish().err
        if ending == "ctrl-c":
            assert lines_after_the_call(child, call), child.finish().err
            answer, elapsed = interrupt(child, next_own_line)
            assert answer == "interrupted", child.finish().err
            assert elapsed < REACTION_BOUND_S
        ended = child.finish()

    # The call used to wait for the callback to register its handler, and
    # then to start the job whose cancellation it had missed.
    assert (ended.returncode, own_lines(ended)) == (0, BESIDE_ENDINGS[ending]), ended.err
    assert len(started_jobs(fake_workstation)) == 2, "a job was started after its cancellation"
