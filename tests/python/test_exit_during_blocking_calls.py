"""A script that ends while daemon threads are inside blocking calls of the
module: the child interpreter ends with the exit code of its script, never
by an abort, for every kind of blocking call and every way a script ends,
many times over; and the exit does not wait out a call that waits for a
peer that never answers."""

import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from support.child_interpreter import ChildInterpreter, run_child

# Child interpreters at once per case: each exit meets the threads at
# another point of their calls.
RUNS = 6
# The exits below end within about a second; the faults they catch took
# 20 s, 30 s or forever. A child still running long after is killed.
EXIT_BOUND_S = 10
FAULT_BOUND_S = 60

# argv: kind, ending, host, port. Each of several daemon threads repeats
# one kind of call on a link of its own ("unanswered": waits in a request
# that the workstation never answers). The main thread ends the script once
# every thread is connected.
CHILD = """
    import datetime, sys, threading

    kind, ending, host, port = sys.argv[1:5]
    import marlek_link as ml
    import _marlek_testing as testing

    THREADS = 4
    REQUEST_TIMEOUT = datetime.timedelta(seconds=30)

    def connected():
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(REQUEST_TIMEOUT)
        assert not link.connect()
        return link

    def reconnect(link):
        link.disconnect()
        link.connect()

    CALLS = {
        "query": lambda link: link.get_workstation_status(),
        "do_job": lambda link: link.do_job(testing.cv_job()),
        "resource": lambda link: link.get_available_resources(ml.ResourceTypeEnum.JOB_RESULT),
        "connect": reconnect,
        # This peer answers HTTP "/id" at once: each call is a short round trip.
        "id": lambda link: link.id(REQUEST_TIMEOUT),
        "discovery": lambda link: testing.loopback_discovery(5, 9).discover(),
        "unanswered": lambda link: link.get_settings(),
    }
    call = CALLS[kind]
    started = threading.Barrier(THREADS + 1)

    def repeat():
        link = connected()
        started.wait()
        while True:
            call(link)

    for _ in range(THREADS):
        threading.Thread(target=repeat, daemon=True).start()
    started.wait(60)
    print("ending", flush=True)
    if ending == "exception":
        raise RuntimeError("the script ends by an exception")
    if ending == "sys.exit":
        sys.exit(3)
    """

KINDS = ["query", "do_job", "resource", "connect", "id", "discovery", "unanswered"]
ENDINGS = {"normal": 0, "exception": 1, "sys.exit": 3}


@pytest.mark.parametrize("ending", ENDINGS)
@pytest.mark.parametrize("kind", KINDS)
def test_exit_while_daemon_threads_block(fake_workstation, testing, kind, ending):
    if kind == "unanswered":
        fake_workstation.command(do="silent", command="/settings/get")
    arguments = (CHILD, kind, ending, fake_workstation.host, fake_workstation.port)
    with ThreadPoolExecutor(RUNS) as pool:
        results = list(pool.map(lambda _: run_child(*arguments, testing=testing), range(RUNS)))
    for ended in results:
        assert (ended.returncode, ended.lines) == (ENDINGS[ending], ["ending"]), ended.err
        assert "Fatal Python error" not in ended.err and "terminate called" not in ended.err, ended.err


# Scripts that end while a thread waits for a peer that never answers: a
# listening socket of the script's own, which takes the connection and
# reads nothing. argv: host, port of a fake workstation, port of another,
# which never answers "/settings/get". Each prints
# "ending" once the wait has begun; with each, the lines it ends with.
SILENT_PEER = """
    import datetime, socket, sys, threading
    import marlek_link as ml
    import _marlek_testing as testing

    host, port = sys.argv[1:3]
    listener = socket.create_server(("127.0.0.1", 0))
    silent_port = str(listener.getsockname()[1])

    def until_the_peer_is_asked():
        connection, _ = listener.accept()
        connection.recv(1, socket.MSG_PEEK)
        return connection
    """

ENDING_CASES = {
    # A daemon thread lets go of a status callable whose __del__ makes a
    # blocking call: the thread holds its way into the interpreter while it
    # waits, and the exit waits for it; it must be let back in to end it.
    "a blocking call inside a callable's release": (SILENT_PEER + """
    probe = ml.MarlekLink("127.0.0.1", silent_port)

    class StatusCallable:
        def __call__(self, status):
            pass

        def __del__(self):
            probe.id(datetime.timedelta(seconds=3))
            print("probed", flush=True)

    def release():
        link = ml.MarlekLink(host, port)
        link.set_connection_status_callback(StatusCallable())
        link.set_connection_status_callback(None)

    threading.Thread(target=release, daemon=True).start()
    peer = until_the_peer_is_asked()
    print("ending", flush=True)
    """, ["ending", "probed"]),
    # A daemon thread connects to a peer that takes the TCP connection and
    # never answers the upgrade (the attempt would last 30 s).
    "a daemon thread's connect": (SILENT_PEER + """
    link = ml.MarlekLink("127.0.0.1", silent_port)
    threading.Thread(target=link.connect, daemon=True).start()
    peer = until_the_peer_is_asked()
    print("ending", flush=True)
    """, ["ending"]),
    # A link's callback waits on a request of another link that the
    # workstation never answers (for 30 s); the exit meets the links one
    # after the other, and a link whose callback still waits cannot close.
    # Two such pairs, made in opposite orders, so that the exit meets a
    # waiting link before the one it waits on in either order. The links
    # asked are connected to a workstation of their own, which the test
    # asks how many requests it has seen; the script ends once it has seen
    # both.
    "a callback waiting on another link": ("""
    import datetime, sys, threading
    import marlek_link as ml
    import _marlek_testing as testing

    host, port, asked_port = sys.argv[1:4]

    # (waiting, asked)
    def pair(waiting_made_first):
        if waiting_made_first:
            waiting = ml.MarlekLink(host, port)
            return waiting, ml.MarlekLink(host, asked_port)
        asked = ml.MarlekLink(host, asked_port)
        return ml.MarlekLink(host, port), asked

    pairs = [pair(True), pair(False)]
    entered = [threading.Event() for _ in pairs]

    def waiting_on(index):
        def on_job_done(*_):
            entered[index].set()
            pairs[index][1].get_settings()
        return ml.MarlekLinkEventHandler.make_job_done_event_handler(on_job_done)

    handlers = [waiting_on(index) for index in range(len(pairs))]
    for (waiting, asked), handler in zip(pairs, handlers):
        waiting.set_event_handler(handler)
        for link in (waiting, asked):
            link.set_request_timeout(datetime.timedelta(seconds=30))
            assert not link.connect()
        threading.Thread(target=waiting.do_job, args=(testing.cv_job(),), daemon=True).start()
    assert all(event.wait(60) for event in entered)
    print("requested", flush=True)
    sys.stdin.readline()
    print("ending", flush=True)
    """, ["ending"]),
}


@pytest.mark.parametrize("case", ENDING_CASES)
def test_exit_ends_the_waits_of_other_threads(fake_workstation_with, testing, case):
    script, lines = ENDING_CASES[case]

    def run(server, asked):
        with ChildInterpreter(script, server.host, server.port, asked.port, testing=testing) as child:
            while (line := child.next_line()) not in ("ending", None):
                if line == "requested":
                    wait_for_requests(asked, "/settings/get", 2)
                    child.tell("end")
            ending = time.monotonic()
            ended = child.finish(FAULT_BOUND_S)
            return ended, time.monotonic() - ending

    # Workstations of each child's own: the test counts the requests of its
    # child.
    servers = [fake_workstation_with() for _ in range(RUNS)]
    asked = [fake_workstation_with() for _ in range(RUNS)]
    for server in asked:
        server.command(do="silent", command="/settings/get")
    with ThreadPoolExecutor(RUNS) as pool:
        results = list(pool.map(run, servers, asked))
    for ended, seconds in results:
        assert (ended.returncode, ended.lines[-len(lines):]) == (0, lines), ended.err
        assert seconds < EXIT_BOUND_S, ended.err
        assert "Fatal Python error" not in ended.err, ended.err


def wait_for_requests(server, command, count):
    deadline = time.monotonic() + FAULT_BOUND_S
    while server.command(do="requests", command=command)["requests"] < count:
        assert time.monotonic() < deadline, f"{command} was not asked {count} times"
        time.sleep(0.05)
