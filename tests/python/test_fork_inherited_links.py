"""A child made by fork: the links it inherited from the parent refuse every
call at once and never block, disconnect() returns, and the exit hook leaves
them alone; links made in the child work and are closed at exit. The parent
is idle, streaming live data, or connecting and disconnecting on another
thread at the fork; threads of a child that churn an inherited link's
registrations at once change nothing and break nothing. The parent is a
child interpreter of the test."""

from concurrent.futures import ThreadPoolExecutor

import pytest

from support.child_interpreter import run_child

RUNS = 4
# Generous: CI is a loaded two-core machine; a hang is what this catches.
FORKED_CHILD_TIMEOUT_S = 60
PARENT_TIMEOUT_S = 180

# What each script below starts with: the exit code of a forked child, or
# "hung" for one still running after the bound, which is then killed.
CHILD_CODE = """
    import os, time

    def child_code(pid, bound_s=FORKED_CHILD_TIMEOUT_S):
        deadline = time.monotonic() + bound_s
        while (done := os.waitpid(pid, os.WNOHANG))[0] == 0 and time.monotonic() < deadline:
            time.sleep(0.02)
        if done[0] == 0:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            return "hung"
        return os.waitstatus_to_exitcode(done[1])
    """.replace("FORKED_CHILD_TIMEOUT_S", str(FORKED_CHILD_TIMEOUT_S))

# argv: host, port, how to fork ("os.fork" or "multiprocessing"), what the
# parent does meanwhile ("idle", "streaming" or "connecting"). Prints the
# forked child's exit code.
PARENT = CHILD_CODE + """
    import datetime, gc, multiprocessing, os, sys, threading, time, traceback, warnings

    host, port, method, activity = sys.argv[1:5]
    warnings.simplefilter("ignore", DeprecationWarning)  # fork with threads running
    import marlek_link as ml
    import _marlek_testing as testing

    Codes = ml.ErrorCodeEnum
    Handler = ml.MarlekLinkEventHandler

    def new_link():
        made = ml.MarlekLink(host, port)
        made.set_request_timeout(datetime.timedelta(seconds=10))
        assert not made.connect()
        return made

    link = new_link()
    rows = threading.Event()
    handler = Handler.make_live_data_rows_event_handler(lambda batch: rows.set())
    link.set_event_handler(handler)
    link.set_connection_status_callback(lambda status: None)
    stop = threading.Event()
    busy = threading.Event()
    other = ml.MarlekLink(host, port)

    def stream():
        while not stop.is_set():
            link.do_job(testing.cv_job())

    def connect_and_disconnect():
        while not stop.is_set():
            other.connect()
            busy.set()
            other.disconnect()

    activities = {"streaming": stream, "connecting": connect_and_disconnect}
    worker = threading.Thread(target=activities.get(activity, busy.set))
    worker.start()
    assert busy.wait(60) if activity != "streaming" else rows.wait(60)

    def in_child():
        answer = link.get_workstation_status()
        assert isinstance(answer, ml.ErrorObject), answer
        assert answer.get_error_code_enum() is Codes.CONNECTION_NOT_ESTABLISHED, answer
        assert link.do_job(testing.cv_job())
        link.disconnect()
        assert not link.is_connected()
        assert link.connect()
        assert other.connect()
        other.disconnect()
        link.clear_event_handler(handler)
        link.set_event_handler(handler)
        fresh = new_link()
        fresh.set_event_handler(handler)
        fresh.set_connection_status_callback(lambda status: None)
        assert isinstance(fresh.get_workstation_status(), ml.WorkstationStatus)
        gc.collect()
        # Left open: the exit hook closes it.
        return fresh

    def in_multiprocessing_child():
        # multiprocessing ends its children without the exit hook.
        in_child().disconnect()

    if method == "os.fork":
        pid = os.fork()
        if pid == 0:
            try:
                kept = in_child()
            except BaseException:
                traceback.print_exc()
                sys.exit(1)
            sys.exit(0)
        code = child_code(pid)
    else:
        child = multiprocessing.get_context("fork").Process(target=in_multiprocessing_child)
        child.start()
        child.join(FORKED_CHILD_TIMEOUT_S)
        if child.exitcode is None:
            child.kill()
            child.join()
            code = "hung"
        else:
            code = child.exitcode

    stop.set()
    link.cancel_pending_operations()
    worker.join()
    # The parent's links still work.
    assert isinstance(link.get_workstation_status(), ml.WorkstationStatus)
    link.disconnect()
    print("child", code, flush=True)
    """.replace("FORKED_CHILD_TIMEOUT_S", str(FORKED_CHILD_TIMEOUT_S))

CASES = [(method, activity) for method in ("os.fork", "multiprocessing")
         for activity in ("idle", "streaming", "connecting")]


@pytest.mark.parametrize("method, activity", CASES, ids=[f"{m}-{a}" for m, a in CASES])
def test_links_inherited_by_a_forked_child(fake_workstation, testing, method, activity):
    arguments = (PARENT, fake_workstation.host, fake_workstation.port, method, activity)
    with ThreadPoolExecutor(RUNS) as pool:
        results = list(pool.map(lambda _: run_child(*arguments, testing=testing, timeout=PARENT_TIMEOUT_S),
                                range(RUNS)))
    for ended in results:
        assert (ended.returncode, ended.lines[-1:]) == (0, ["child 0"]), ended.err


# argv: host, port. Each forked child churns the handlers of the link it
# inherited from eight threads at once, then sets and clears its status
# callback; registrations there change nothing of the parent's. Prints
# each child's exit code.
CHURN_IN_CHILDREN = CHILD_CODE + """
    import os, sys, threading, time, warnings

    host, port = sys.argv[1:3]
    warnings.simplefilter("ignore", DeprecationWarning)
    import marlek_link as ml

    CHILDREN = 10
    THREADS = 8
    ROUNDS = 300
    WAIT_S = 60

    Handler = ml.MarlekLinkEventHandler
    link = ml.MarlekLink(host, port)
    assert not link.connect()

    def churn():
        handler = Handler.make_live_data_rows_event_handler(lambda rows: None)
        for _ in range(ROUNDS):
            link.set_event_handler(handler)
            link.clear_event_handler(handler)
            link.set_connection_status_callback(lambda status: None)
            link.set_connection_status_callback(None)

    def in_child():
        threads = [threading.Thread(target=churn) for _ in range(THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        answer = link.get_workstation_status()
        return 0 if answer.get_error_code_enum() is ml.ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED else 2

    for _ in range(CHILDREN):
        pid = os.fork()
        if pid == 0:
            os._exit(in_child())
        print(child_code(pid, WAIT_S), flush=True)
    assert isinstance(link.get_workstation_status(), ml.WorkstationStatus)
    """


def test_threads_of_a_child_churn_an_inherited_link(fake_workstation, testing):
    ended = run_child(CHURN_IN_CHILDREN, fake_workstation.host, fake_workstation.port, testing=testing,
                      timeout=PARENT_TIMEOUT_S)
    assert (ended.returncode, ended.lines) == (0, ["0"] * 10), ended.err


# argv: host, port, when ("streaming" or "exiting"). A rows callback forks:
# while the link streams, or once the interpreter's exit has begun and the
# callback has disconnected its own link, so that the exit hook goes on to
# close the module to the library's threads while the callback still runs.
# The child calls the inherited link, then makes a link of its own; every
# call returns. Prints the child's exit code, what a connect in the
# parent's callback gives, and when the script ended.
FORK_IN_A_CALLBACK = CHILD_CODE + """
    import atexit, os, sys, threading, time, traceback, warnings

    host, port, when = sys.argv[1:4]
    warnings.simplefilter("ignore", DeprecationWarning)
    import _marlek_link
    import marlek_link as ml
    import _marlek_testing as testing

    WAIT_S = 60
    Codes = ml.ErrorCodeEnum
    link = ml.MarlekLink(host, port)
    first_rows = threading.Event()
    let_go = threading.Event()
    child_ended = threading.Event()
    exiting = threading.Event()
    # Registered after the module's import: runs before its exit hook.
    atexit.register(exiting.set)

    def in_child():
        assert link.do_job(testing.cv_job())
        assert not link.is_connected()
        own = ml.MarlekLink(host, port)
        connected = own.connect()
        if when == "exiting":
            # A child of an exiting process is exiting too.
            assert connected.get_error_code_enum() is Codes.STOPPED_MANUALLY, connected
        else:
            assert not connected, connected
            assert isinstance(own.get_workstation_status(), ml.WorkstationStatus)
            own.disconnect()

    def on_rows(rows):
        if first_rows.is_set():
            return
        first_rows.set()
        if when == "exiting":
            link.disconnect()
            let_go.set()
            assert exiting.wait(WAIT_S)
            # The exit hook's last step closes the module to the library's
            # threads, then waits for this callback.
            deadline = time.monotonic() + WAIT_S
            while not _marlek_link._interpreter_entry_closed() and time.monotonic() < deadline:
                time.sleep(0.01)
            assert _marlek_link._interpreter_entry_closed(), "the exit hook did not reach its last step"
        pid = os.fork()
        if pid == 0:
            try:
                in_child()
            except BaseException:
                traceback.print_exc()
                os._exit(1)
            os._exit(0)
        os.write(1, f"child {child_code(pid, WAIT_S)}\\n".encode())
        # Here, in the parent, connecting any link would replace a session
        # from a callback.
        refused = ml.MarlekLink(host, port).connect()
        os.write(1, f"parent {refused.get_error_code_enum().name}: {refused}\\n".encode())
        child_ended.set()

    assert not link.connect()
    link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(on_rows))
    threading.Thread(target=link.do_job, args=(testing.cv_job(),), daemon=True).start()
    assert first_rows.wait(WAIT_S)
    if when == "streaming":
        assert child_ended.wait(2 * WAIT_S)
    else:
        # The exit must find the link let go of by its callback: had the
        # exit hook closed it first, it would wait for the callback, which
        # waits for the hook's last step.
        assert let_go.wait(WAIT_S)
    # While exiting, the exit waits for the callback, and with it the child.
    print("script ended", flush=True)
    """


@pytest.mark.parametrize("when", ["streaming", "exiting"])
def test_a_child_forked_in_a_callback(fake_workstation, testing, when):
    ended = run_child(FORK_IN_A_CALLBACK, fake_workstation.host, fake_workstation.port, when, testing=testing,
                      timeout=PARENT_TIMEOUT_S)
    refused = "parent CONNECTION_FAILED: connect cannot be called from a callback of a link"
    assert (ended.returncode, sorted(ended.lines)) == (0, ["child 0", refused, "script ended"]), ended.err


# argv: host, port. Forks at once while two threads make the process's first
# calls (a connect to a peer that takes the connection and never answers the
# upgrade, a discovery): what they set up on first use must not be left
# half-made to the child, whose own link then connects. Prints the child's
# exit code.
FORK_DURING_FIRST_CALLS = CHILD_CODE + """
    import os, socket, sys, threading, time, warnings

    host, port = sys.argv[1:3]
    warnings.simplefilter("ignore", DeprecationWarning)
    import marlek_link as ml
    import _marlek_testing as testing

    silent = socket.create_server(("127.0.0.1", 0))
    connecting = ml.MarlekLink("127.0.0.1", str(silent.getsockname()[1]))
    threading.Thread(target=connecting.connect, daemon=True).start()
    threading.Thread(target=lambda: testing.loopback_discovery(60_000, 9).discover(), daemon=True).start()
    pid = os.fork()
    if pid == 0:
        own = ml.MarlekLink(host, port)
        ok = not own.connect() and isinstance(own.get_workstation_status(), ml.WorkstationStatus)
        os._exit(0 if ok else 1)
    print("child", child_code(pid), flush=True)
    """


def test_a_child_forked_during_the_first_calls_connects(fake_workstation, testing):
    # Each run is a fresh process: only the first calls set things up. A
    # fork lands in the window in about one run of eight.
    runs = 16
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: run_child(FORK_DURING_FIRST_CALLS, fake_workstation.host,
                                                    fake_workstation.port, testing=testing,
                                                    timeout=PARENT_TIMEOUT_S),
                                range(runs)))
    for ended in results:
        assert (ended.returncode, ended.lines) == (0, ["child 0"]), ended.err
