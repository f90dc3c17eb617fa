"""A child made by os.fork while another thread of the parent is coming
back from a blocking call: the child's own links get their live data, its
blocking calls on the main thread return and can be interrupted, and it
exits; nothing of the parent's threads is waited for there. A call that
the main thread waits in when a signal handler forks ends at once in the
child."""

from support.child_interpreter import run_child
from support.links import free_port

# Generous: CI is a loaded two-core machine.
# Each of the ten forked children is waited for at most 30 s.
CHILD_TIMEOUT_S = 400

# argv: host, port, a port where nothing listens. The parent's daemon threads return from blocking calls
# over and over, so that most forks meet one of them at the gate. Each forked child
# reports its exit code, or "hung" when it has not ended in time.
CHILD = """
    import datetime, os, signal, sys, threading, time, warnings

    host, port, nowhere = sys.argv[1:4]
    warnings.simplefilter("ignore", DeprecationWarning)
    signal.signal(signal.SIGINT, signal.default_int_handler)
    import marlek_link as ml
    import _marlek_testing as testing

    FORKS = 10
    WAIT_S = 30

    def interrupt(*_):
        raise KeyboardInterrupt

    def in_child():
        assert testing.loopback_discovery(5, 9).discover() == []
        rows = []
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(datetime.timedelta(minutes=10))
        link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(rows.extend))
        assert not link.connect()
        signal.signal(signal.SIGALRM, interrupt)
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.2)
            # Never answered.
            link.get_workstation_status()
            return 3
        except KeyboardInterrupt:
            pass
        assert not link.do_job(testing.cv_job())
        return 0 if rows else 2

    def repeat():
        # Without a connection: it answers at once, starting no thread.
        link = ml.MarlekLink("127.0.0.1", nowhere)
        while True:
            link.get_workstation_status()

    # The parent's blocking calls on the main thread have run, too.
    assert testing.loopback_discovery(5, 9).discover() == []
    for _ in range(4):
        threading.Thread(target=repeat, daemon=True).start()
    for _ in range(FORKS):
        child = os.fork()
        if child == 0:
            sys.exit(in_child())
        deadline = time.monotonic() + WAIT_S
        while (ended := os.waitpid(child, os.WNOHANG)) == (0, 0) and time.monotonic() < deadline:
            time.sleep(0.05)
        if ended == (0, 0):
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
            print("hung", flush=True)
        else:
            print(os.waitstatus_to_exitcode(ended[1]), flush=True)
    """


def test_forked_children_use_the_module_and_exit(fake_workstation, testing):
    fake_workstation.command(do="silent", command="/status")
    ended = run_child(CHILD, fake_workstation.host, fake_workstation.port, free_port(), testing=testing,
                      timeout=CHILD_TIMEOUT_S)
    assert (ended.returncode, ended.lines) == (0, ["0"] * 10), ended.err


# argv: host, port of a workstation that never answers "/status". A signal
# handler forks while the main thread waits in a call on a link, whose
# thread stays in the parent: in the child the call ends at once with
# RuntimeError, and the child goes on with a link of its own. The parent's
# handler waits for the child and ends its own call with the child's exit
# code (or "hung"), which it prints.
CALL_OF_A_FORKING_HANDLER = """
    import datetime, os, signal, sys, time, warnings

    host, port = sys.argv[1:3]
    warnings.simplefilter("ignore", DeprecationWarning)
    import marlek_link as ml

    FORKS = 5
    WAIT_S = 30

    class ChildEnded(Exception):
        pass

    def connected():
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(datetime.timedelta(minutes=10))
        assert not link.connect()
        return link

    link = connected()

    def fork(*_):
        child = os.fork()
        if child == 0:
            return
        deadline = time.monotonic() + WAIT_S
        while (ended := os.waitpid(child, os.WNOHANG)) == (0, 0) and time.monotonic() < deadline:
            time.sleep(0.05)
        if ended == (0, 0):
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
            raise ChildEnded("hung")
        raise ChildEnded(os.waitstatus_to_exitcode(ended[1]))

    def in_child():
        inherited = link.get_workstation_info()
        assert inherited.get_error_code_enum() is ml.ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED, inherited
        own = connected().get_workstation_info()
        assert isinstance(own, ml.WorkstationInfo), own
        return 0

    signal.signal(signal.SIGALRM, fork)
    for _ in range(FORKS):
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        try:
            print("returned", link.get_workstation_status(), flush=True)
        except ChildEnded as ended:
            print(ended, flush=True)
        except RuntimeError:
            sys.exit(in_child())
    """


def test_a_call_forked_by_its_signal_handler_ends_at_once_in_the_child(fake_workstation, testing):
    fake_workstation.command(do="silent", command="/status")
    ended = run_child(CALL_OF_A_FORKING_HANDLER, fake_workstation.host, fake_workstation.port, testing=testing,
                      timeout=CHILD_TIMEOUT_S)
    assert (ended.returncode, ended.lines) == (0, ["0"] * 5), ended.err
