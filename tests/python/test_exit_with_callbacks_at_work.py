"""A script ends while callbacks of its links are busy asking other links,
peers or the network for things that take long or never come: the exit
ends each such call at once and refuses the ones the callbacks make next,
so it ends within about a second, however the calls and links are
arranged. Each script runs in a child interpreter of its own."""

import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from support.child_interpreter import ChildInterpreter

RUNS = 4
# Each exit here ends within about a second; the faults this catches took
# 16 s to 85 s, or never ended. A child still running long after is killed.
EXIT_BOUND_S = 10
FAULT_BOUND_S = 60

# argv: case, host, the port of a workstation that never answers
# "/settings/get", the port of one whose jobs never end. Links stream live
# data from the first; their rows callback asks, as the case says. The
# script ends once a callback has begun asking.
CHILD = """
    import datetime, socket, sys, threading
    import marlek_link as ml
    import _marlek_testing as testing

    case, host, port, endless_port = sys.argv[1:5]
    # Takes connections and never answers them.
    silent = socket.create_server(("127.0.0.1", 0))
    silent_port = str(silent.getsockname()[1])
    asking = threading.Event()

    def connected(at, timeout):
        link = ml.MarlekLink(host, at)
        link.set_request_timeout(datetime.timedelta(seconds=timeout))
        assert not link.connect()
        return link

    def streaming(ask):
        def on_rows(_):
            asking.set()
            ask()

        link = connected(port, 30)
        link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(on_rows))
        return link

    # The links asked are made both before and after the ones that ask:
    # the exit meets them in either order.
    if case == "a job that never ends":
        endless = [connected(endless_port, 30)]
        links = [streaming(lambda index=index: endless[index % 2].do_job(testing.cv_job())) for index in range(4)]
        endless.append(connected(endless_port, 30))
    elif case == "id of a silent peer, without a limit":
        peers = [ml.MarlekLink("127.0.0.1", silent_port)]
        links = [streaming(lambda index=index: peers[index % 2].id()) for index in range(4)]
        peers.append(ml.MarlekLink("127.0.0.1", silent_port))
    elif case == "a discovery":
        links = [streaming(lambda: testing.loopback_discovery(60_000, 9).discover()) for _ in range(4)]
    elif case == "a ring of links, each asking the next":
        links = []
        for index in range(10):
            links.append(streaming(lambda index=index: links[(index + 1) % 10].get_settings()))
            links[-1].set_request_timeout(datetime.timedelta(seconds=5))
    elif case == "links asking one silent link":
        asked = [connected(port, 5)]
        links = [streaming(lambda index=index: asked[index % 2].get_settings()) for index in range(4)]
        asked.append(connected(port, 5))
    for link in links:
        threading.Thread(target=link.do_job, args=(testing.cv_job(),), daemon=True).start()
    assert asking.wait(60)
    print("ending", flush=True)
    """

CASES = [
    "a job that never ends",
    "id of a silent peer, without a limit",
    "a discovery",
    "a ring of links, each asking the next",
    "links asking one silent link",
]


@pytest.mark.parametrize("case", CASES)
def test_exit_ends_the_work_of_busy_callbacks(fake_workstation_with, testing, case):
    def run(server, endless):
        with ChildInterpreter(CHILD, case, server.host, server.port, endless.port, testing=testing) as child:
            assert child.next_line() == "ending", child.finish().err
            ending = time.monotonic()
            ended = child.finish(FAULT_BOUND_S)
            return ended, time.monotonic() - ending

    # Workstations of each child's own: the ring's links load theirs.
    servers = [fake_workstation_with() for _ in range(RUNS)]
    endless = [fake_workstation_with() for _ in range(RUNS)]
    for server, other in zip(servers, endless):
        # Rows arrive back to back: a callback that returns gets the next
        # at once.
        server.command(do="no_pauses")
        server.command(do="silent", command="/settings/get")
        other.command(do="endless_jobs")
    with ThreadPoolExecutor(RUNS) as pool:
        results = list(pool.map(run, servers, endless))
    for ended, seconds in results:
        assert (ended.returncode, ended.lines) == (0, ["ending"]), ended.err
        assert seconds < EXIT_BOUND_S, ended.err
        assert "Fatal Python error" not in ended.err, ended.err


# argv: host, port, where the calls are made. An exit function registered
# before the module was imported runs after the module's exit hook; there
# every call that would start work fails at once, on links made before and
# after the exit began, and a discovery ends at once with nothing found,
# also on a thread that the exit function starts and joins. Each call
# prints its name and error code.
AFTER_THE_EXIT_BEGAN = """
    import atexit, socket, sys, threading

    host, port, where = sys.argv[1:4]

    def at_exit():
        if where == "main thread":
            call_all()
        else:
            caller = threading.Thread(target=call_all)
            caller.start()
            caller.join()

    atexit.register(at_exit)
    import marlek_link as ml
    import _marlek_testing as testing

    silent = socket.create_server(("127.0.0.1", 0))
    connected = ml.MarlekLink(host, port)
    assert not connected.connect()
    unanswered = ml.MarlekLink("127.0.0.1", str(silent.getsockname()[1]))

    def call_all():
        made_late = ml.MarlekLink(host, port)
        calls = {
            "status": connected.get_workstation_status,
            "do_job": lambda: connected.do_job(testing.cv_job()),
            "reconnect": connected.connect,
            "id without a limit": unanswered.id,
            "late connect": made_late.connect,
            "late id": made_late.id,
        }
        for name, call in calls.items():
            print(name, call().get_error_code_enum().name, flush=True)
        print("discovery", testing.loopback_discovery(60_000, 9).discover(), flush=True)

    print("ending", flush=True)
    """


@pytest.mark.parametrize("where", ["main thread", "new thread"])
def test_calls_made_once_the_exit_has_begun_fail_at_once(fake_workstation, testing, where):
    with ChildInterpreter(AFTER_THE_EXIT_BEGAN, fake_workstation.host, fake_workstation.port, where,
                          testing=testing) as child:
        assert child.next_line() == "ending", child.finish().err
        ending = time.monotonic()
        ended = child.finish(FAULT_BOUND_S)
        seconds = time.monotonic() - ending

    stopped = "STOPPED_MANUALLY"
    assert (ended.returncode, ended.lines) == (0, [
        "ending", f"status {stopped}", f"do_job {stopped}", f"reconnect {stopped}", f"id without a limit {stopped}",
        f"late connect {stopped}", f"late id {stopped}", "discovery []"]), ended.err
    assert seconds < EXIT_BOUND_S, ended.err
