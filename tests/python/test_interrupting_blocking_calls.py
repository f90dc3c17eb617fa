"""Ctrl-C in a call that blocks on the main thread: a child interpreter
waits in each kind of blocking call, against a peer that keeps it waiting
far longer than the test; SIGINT raises KeyboardInterrupt there, and the
link involved works afterwards. So it does in a call that a signal handler
makes while the main thread waits in another, and in the exit's wait for a
callback that never returns. Calls that nest in each other's waits keep no
more threads than run at once; calls one after the other share one."""

import contextlib
import signal
import socket
import subprocess
import time

import pytest

from support.child_interpreter import ChildInterpreter, run_child
from support.eventually import eventually, requested
from support.interrupts import EVENT_TIMEOUT_S, INTERRUPTIBLE, REACTION_BOUND_S, interrupt

# argv: kind, host and port of the fake workstation, the port of the test's
# own silent peer. Every bound the child sets is far beyond the test's own:
# only the interruption can end its call in time. The soonest a call here
# would end by itself is after 30 s, when connect gives up on an unanswered
# upgrade (a download waits two minutes for its data; the other calls wait
# for ten minutes or more).
CHILD = INTERRUPTIBLE + """
    import datetime, pathlib, tempfile

    kind, host, port, peer = sys.argv[1:5]
    import marlek_link as ml
    import _marlek_testing as testing

    LONG = datetime.timedelta(minutes=10)

    def connected(cls=ml.MarlekLink):
        link = cls(host, port)
        link.set_request_timeout(LONG)
        assert not link.connect()
        return link

    link = None
    if kind == "connect":
        link = ml.MarlekLink("127.0.0.1", peer)
        call = link.connect
    elif kind == "discovery":
        call = testing.loopback_discovery(10 * 60 * 1000, int(peer)).discover
    else:
        link = connected(ml.MarlekLinkExc if kind == "exc_job_list" else ml.MarlekLink)
        if kind == "do_job":
            call = lambda: link.do_job(testing.cv_job())
        elif kind == "query":
            call = link.get_workstation_status
        elif kind == "exc_job_list":
            call = link.get_job_info_list
        elif kind == "download_to_file":
            resource = link.get_available_resources(ml.ResourceTypeEnum.JOB_RESULT)[0]
            target = pathlib.Path(tempfile.mkdtemp()) / "result"
            call = lambda: link.download_resource_to_file(resource, target)
        elif kind == "job_result":
            job = testing.cv_job()
            assert not link.do_job(job)
            call = lambda: link.get_job_result_data(job)
        elif kind == "id":
            # The connection stays with the workstation; id asks the peer.
            link.set_destination_host("127.0.0.1", peer)
            call = link.id
        elif kind == "nested":
            # SIGUSR1's handler makes a call of its own while the main
            # thread waits in this one.
            inner = connected()

            def call_inside_the_handler(*_):
                print("inner calling", flush=True)
                inner.get_job_info_list()

            signal.signal(signal.SIGUSR1, call_inside_the_handler)
            call = link.get_workstation_status

    print("calling", flush=True)
    interrupted(call)

    if link is not None:
        if kind == "connect":
            link.set_destination_host(host, port)
            link.set_request_timeout(LONG)
            assert not link.connect()
        for used in [link, inner] if kind == "nested" else [link]:
            info = used.get_workstation_info()
            assert isinstance(info, ml.WorkstationInfo), str(info)
        print("usable", flush=True)
    """


def reached(condition):
    eventually(condition, "the child never reached its call")


def received_by(listener):
    """Waits until the child's first bytes arrive at the listening peer; the
    connection stays open and unanswered."""
    accepted = []

    def arrived():
        if not accepted:
            connection, _ = listener.accept()
            connection.settimeout(EVENT_TIMEOUT_S)
            accepted.append(connection)
        return bool(accepted[0].recv(4096, socket.MSG_PEEK))

    return arrived, accepted


# kind, what the fake is told first, the request that shows the child is
# inside its call.
WORKSTATION_CASES = [
    ("do_job", {"do": "endless_jobs"}, "/job/start"),
    ("query", {"do": "silent", "command": "/status"}, "/status"),
    ("exc_job_list", {"do": "silent", "command": "/job/list"}, "/job/list"),
    ("download_to_file", {"do": "silent", "command": "/JOB_RESULT/get"}, "/JOB_RESULT/get"),
    ("job_result", {"do": "no_download_data"}, "/JOB_RESULT/download"),
]


def interrupt_to_the_end(child):
    """SIGINT; the seconds until the child reports its KeyboardInterrupt,
    and how it ended."""
    first, elapsed = interrupt(child)
    assert first == "interrupted", (first, child.finish().err)
    return elapsed, child.finish()


@contextlib.contextmanager
def started_child(kind, server, testing, peer="0"):
    """The child, once it is about to make its call; killed should the test
    fail before it has ended."""
    with ChildInterpreter(CHILD, kind, server.host, server.port, peer, testing=testing) as child:
        assert child.next_line() == "calling", child.finish().err
        yield child


@pytest.mark.parametrize("kind, setup, awaited", WORKSTATION_CASES, ids=[case[0] for case in WORKSTATION_CASES])
def test_interrupted_call_on_a_workstation(fake_workstation, testing, kind, setup, awaited):
    fake_workstation.command(**setup)
    with started_child(kind, fake_workstation, testing) as child:
        reached(requested(fake_workstation, awaited))
        elapsed, ended = interrupt_to_the_end(child)

    assert (ended.returncode, ended.lines) == (0, ["calling", "interrupted", "usable"]), ended.err
    assert elapsed < REACTION_BOUND_S
    # The script decides whether the workstation stops.
    assert fake_workstation.command(do="requests", command="/stop")["requests"] == 0


@pytest.mark.parametrize("kind", ["connect", "id"])
def test_interrupted_call_on_a_silent_peer(fake_workstation, testing, kind):
    with socket.create_server(("127.0.0.1", 0)) as listener:
        listener.settimeout(EVENT_TIMEOUT_S)
        arrived, accepted = received_by(listener)
        with started_child(kind, fake_workstation, testing, str(listener.getsockname()[1])) as child:
            reached(arrived)
            elapsed, ended = interrupt_to_the_end(child)
        for connection in accepted:
            connection.close()

    assert (ended.returncode, ended.lines) == (0, ["calling", "interrupted", "usable"]), ended.err
    assert elapsed < REACTION_BOUND_S


def test_interrupted_discovery(fake_workstation, testing):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as responder:
        responder.bind(("127.0.0.1", 0))
        responder.settimeout(EVENT_TIMEOUT_S)
        with started_child("discovery", fake_workstation, testing, str(responder.getsockname()[1])) as child:
            responder.recvfrom(16)
            elapsed, ended = interrupt_to_the_end(child)

    assert (ended.returncode, ended.lines) == (0, ["calling", "interrupted"]), ended.err
    assert elapsed < REACTION_BOUND_S


def test_interrupted_call_of_a_signal_handler_inside_a_call(fake_workstation, testing):
    """A signal handler makes a blocking call while the main thread waits in
    another: Ctrl-C ends the handler's call, and with it the outer one."""
    fake_workstation.command(do="silent", command="/status")
    fake_workstation.command(do="silent", command="/job/list")
    with started_child("nested", fake_workstation, testing) as child:
        reached(requested(fake_workstation, "/status"))
        child.process.send_signal(signal.SIGUSR1)
        assert child.next_line() == "inner calling", child.finish().err
        reached(requested(fake_workstation, "/job/list"))
        elapsed, ended = interrupt_to_the_end(child)

    assert (ended.returncode, ended.lines) == (0, ["calling", "inner calling", "interrupted", "usable"]), ended.err
    assert elapsed < REACTION_BOUND_S


# argv: host, port. A live-data callback that never returns keeps the exit
# waiting for it.
ENDLESS_CALLBACK = INTERRUPTIBLE + """
    import threading, time
    import marlek_link as ml
    import _marlek_testing as testing

    host, port = sys.argv[1:3]
    entered = threading.Event()

    def on_rows(_):
        entered.set()
        while True:
            time.sleep(0.05)

    link = ml.MarlekLink(host, port)
    link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(on_rows))
    assert not link.connect()
    threading.Thread(target=link.do_job, args=(testing.cv_job(),), daemon=True).start()
    assert entered.wait(EVENT_TIMEOUT_S)
    print("ending", flush=True)
    """.replace("EVENT_TIMEOUT_S", str(EVENT_TIMEOUT_S))


def test_ctrl_c_ends_an_exit_that_waits_for_a_callback(fake_workstation, testing):
    with ChildInterpreter(ENDLESS_CALLBACK, fake_workstation.host, fake_workstation.port, testing=testing) as child:
        assert child.next_line() == "ending", child.finish().err
        # Again and again: one may arrive before the exit waits, where
        # Python takes it.
        deadline = time.monotonic() + EVENT_TIMEOUT_S
        while child.process.poll() is None and time.monotonic() < deadline:
            child.process.send_signal(signal.SIGINT)
            with contextlib.suppress(subprocess.TimeoutExpired):
                child.process.wait(0.5)
        ended = child.finish()

    # Ended as Python ends on an uncaught Ctrl-C.
    assert ended.returncode == -signal.SIGINT, ended.err
    assert "KeyboardInterrupt" in ended.err and "Fatal Python error" not in ended.err, ended.err


# A timer's handler makes a call that lasts three ticks: each tick nests
# another call inside the one that waits, so that the calls pile up, but at
# most about three run at once. Prints the most threads the process had
# beyond those it started with.
NESTED_TIMER_CALLS = """
    import os, signal, time
    import marlek_link as ml
    import _marlek_testing as testing

    TICKS = 60

    def threads():
        return len(os.listdir("/proc/self/task"))

    baseline = threads()
    ticks = most = 0

    def on_tick(*_):
        global ticks, most
        ticks += 1
        if ticks == TICKS:
            signal.setitimer(signal.ITIMER_REAL, 0)
        most = max(most, threads() - baseline)
        testing.loopback_discovery(300, 9).discover()

    signal.signal(signal.SIGALRM, on_tick)
    signal.setitimer(signal.ITIMER_REAL, 0.1, 0.1)
    while ticks < TICKS:
        time.sleep(0.1)
    print(most, flush=True)
    """


def test_nested_calls_of_a_timer_keep_one_thread_per_running_call(testing):
    ended = run_child(NESTED_TIMER_CALLS, testing=testing)
    assert ended.returncode == 0 and len(ended.lines) == 1, ended.err
    # Each nested call used to keep its thread until the outermost returned:
    # one per tick.
    assert 0 < int(ended.lines[0]) <= 20


# argv: host, port. Calls one after the other on one processor, where the
# main thread, woken at the end of a call, runs before the call's thread
# goes on. Prints how many threads they started.
SEQUENTIAL_CALLS = """
    import os, sys
    # Before any thread starts: each inherits it.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    import _marlek_link
    import marlek_link as ml

    link = ml.MarlekLink(*sys.argv[1:3])
    assert not link.connect()
    started = _marlek_link._call_threads_started()
    for _ in range(500):
        assert isinstance(link.get_workstation_status(), ml.WorkstationStatus)
    print(_marlek_link._call_threads_started() - started, flush=True)
    """


def test_calls_one_after_the_other_share_one_thread(fake_workstation, testing):
    ended = run_child(SEQUENTIAL_CALLS, fake_workstation.host, fake_workstation.port, testing=testing)
    assert ended.returncode == 0 and len(ended.lines) == 1, ended.err
    # A call used to find the thread of the call before still on its way
    # back, about one time in four, and start another.
    assert int(ended.lines[0]) <= 1
