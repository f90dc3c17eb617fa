"""Once a link is let go of (the collector finalizes or clears it, or it is
deallocated) none of its callbacks starts: a connection thread never calls
into objects the collector is taking apart, whatever lets the interpreter
lock go during the collection. Each case runs many rounds in a child
interpreter, since a fault here is a crash."""

from concurrent.futures import ThreadPoolExecutor

import pytest

from support.child_interpreter import run_child

ROUNDS = 30


@pytest.fixture
def interpreter_lock_found(testing):
    """The children hold the interpreter lock until a thread waits for it,
    which only /proc shows, and only of an interpreter whose lock is laid out
    as the helper knows it: elsewhere these tests cannot tell anything."""
    failure = testing.interpreter_lock_lookup_failure()
    if failure is not None:
        pytest.skip(failure)


# What every child below starts with. A round's job runs on a workstation
# that pauses between rows events; its first event ends the do_job call,
# so that the rows go on streaming while the script lets go of the link.
# The script then keeps the interpreter lock until a rows event waits for
# it, and on until it lets it go of its own accord (in a deallocation or a
# collection): the waiting event comes at that very moment.
PRELUDE = """
    import datetime, gc, sys, threading, weakref

    import marlek_link as ml
    import _marlek_testing as testing

    Handler = ml.MarlekLinkEventHandler
    sys.setswitchinterval(1000)


    def keep_the_lock_until_an_event_waits():
        # Rows events come 100 ms apart; a loaded machine may take long.
        assert testing.hold_interpreter_lock_until_a_thread_waits(60), "no event waited for the lock"


    def connected(host, port):
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(datetime.timedelta(seconds=10))
        assert not link.connect()
        return link


    def start_streaming(link):
        # Through a weak reference: the link is to be let go of.
        stop = weakref.WeakMethod(link.cancel_pending_operations)
        stopped = threading.Event()

        def on_header(header, info):
            stop()()
            stopped.set()

        link.set_event_handler(Handler.make_live_data_header_event_handler(on_header))
        link.do_job(testing.cv_job())
        # do_job returns while the callback that ended it may still run; the
        # lock is kept from events alone.
        stopped.wait()
    """

# argv: host, port, shape. Each round makes a link the way the shape says,
# the link being made after the objects that its rows handler uses, and
# lets go of it while its rows stream. A callback that finds what it uses
# taken apart reports it on standard error, or crashes the child.
CYCLE_CHILD = PRELUDE + """
    host, port, shape = sys.argv[1:4]


    class ModuleLevelHolder:
        def __init__(self):
            self.link = connected(host, port)
            self.rows = 0
            self.link.set_event_handler(Handler.make_live_data_rows_event_handler(self.on_rows))

        def on_rows(self, rows):
            self.rows += len(rows)
            self.link.is_connected()


    def bound_method_of_a_module_level_class():
        return ModuleLevelHolder().link


    def bound_method_of_a_local_class():
        # The class, its functions and their cells are in the cycle too.
        class Holder:
            def __init__(self):
                self.link = connected(host, port)
                self.rows = 0
                self.link.set_connection_status_callback(self.on_status)
                self.link.set_event_handler(Handler.make_live_data_rows_event_handler(self.on_rows))

            def on_status(self, status):
                self.link.is_connected()

            def on_rows(self, rows):
                self.rows += len(rows)
                self.link.is_connected()

        return Holder().link


    def closure():
        link = connected(host, port)

        def on_rows(rows):
            link.is_connected()

        link.set_event_handler(Handler.make_live_data_rows_event_handler(on_rows))
        return link


    def default_argument():
        link = connected(host, port)
        link.set_event_handler(Handler.make_live_data_rows_event_handler(lambda rows, link=link: link.is_connected()))
        return link


    automatic = shape.endswith("+automatic")
    make = globals()[shape.removesuffix("+automatic")]
    for _ in range(ROUNDS):
        link = make()
        start_streaming(link)
        keep_the_lock_until_an_event_waits()
        del link
        if automatic:
            # Enough new containers for the collector to start by itself.
            [[] for _ in range(gc.get_threshold()[0] * 2)]
        else:
            gc.collect()
    print("done", flush=True)
    """.replace("ROUNDS", str(ROUNDS))

SHAPES = [
    "bound_method_of_a_module_level_class",
    "bound_method_of_a_local_class",
    "closure",
    "default_argument",
    "bound_method_of_a_module_level_class+automatic",
    "bound_method_of_a_local_class+automatic",
]


@pytest.mark.usefixtures("interpreter_lock_found")
def test_a_collected_cycle_is_never_called_while_it_is_taken_apart(fake_workstation_with, testing):
    servers = [fake_workstation_with() for _ in SHAPES]

    def run(server, shape):
        return shape, run_child(CYCLE_CHILD, server.host, server.port, shape, testing=testing)

    with ThreadPoolExecutor(len(SHAPES)) as pool:
        results = list(pool.map(run, servers, SHAPES))
    for shape, ended in results:
        assert (shape, ended.returncode, ended.lines, ended.err) == (shape, 0, ["done"], "")


# argv: host and port of a workstation that pauses, port of one that does
# not, how. Each round registers one rows handler with a new link (on the
# first workstation) and with a link that stays (on the second), lets go of
# the new link while its rows stream, then runs a job on the link that
# stays. From the moment the new link is let go of, the handler must get
# the rows events of that job alone: a late call of the link let go of adds
# one, and a link that stays must never be refused.
LET_GO_CHILD = PRELUDE + """
    host, port, quick_port, how = sys.argv[1:5]
    CV_ROW_EVENTS = 5
    staying = connected(host, quick_port)
    wrong = []
    for _ in range(ROUNDS):
        link = connected(host, port)
        counted = {"after": None}

        def on_rows(rows):
            if counted["after"] is not None:
                counted["after"] += 1

        shared = Handler.make_live_data_rows_event_handler(on_rows)
        link.set_event_handler(shared)
        staying.set_event_handler(shared)
        if how == "collected":
            link.set_event_handler(Handler.make_job_done_event_handler(lambda info, link=link: None))
        start_streaming(link)
        keep_the_lock_until_an_event_waits()
        counted["after"] = 0
        del link
        if how == "collected":
            gc.collect()
        assert not staying.do_job(testing.cv_job())
        if counted["after"] != CV_ROW_EVENTS:
            wrong.append(counted["after"])
        staying.clear_event_handler(shared)
    print(wrong, flush=True)
    """.replace("ROUNDS", str(ROUNDS))


@pytest.mark.usefixtures("interpreter_lock_found")
@pytest.mark.parametrize("how", ["deallocated", "collected"])
def test_no_callback_of_a_link_let_go_of_starts(fake_workstation_with, testing, how):
    streaming, quick = fake_workstation_with(), fake_workstation_with()
    quick.command(do="no_pauses")
    ended = run_child(LET_GO_CHILD, streaming.host, streaming.port, quick.port, how, testing=testing)
    assert (ended.returncode, ended.lines, ended.err) == (0, ["[]"], "")


# argv: host, port. A cycle of a link and an object whose finalizer brings
# it back to life: the link survives the collection, and its callbacks
# still run.
RESURRECTED_CHILD = """
    import datetime, gc, sys, threading

    host, port = sys.argv[1:3]
    import marlek_link as ml
    import _marlek_testing as testing

    Handler = ml.MarlekLinkEventHandler
    revived = []
    done = threading.Event()


    class Owner:
        def __init__(self):
            self.link = ml.MarlekLink(host, port)
            self.link.set_request_timeout(datetime.timedelta(seconds=10))
            assert not self.link.connect()
            self.link.set_event_handler(Handler.make_job_done_event_handler(self.on_done))

        def on_done(self, info):
            done.set()

        def __del__(self):
            revived.append(self)


    Owner()
    gc.collect()
    assert not revived[0].link.do_job(testing.cv_job())
    print(done.wait(60), flush=True)
    """


def test_a_link_brought_back_to_life_by_a_finalizer_keeps_its_callbacks(fake_workstation, testing):
    ended = run_child(RESURRECTED_CHILD, fake_workstation.host, fake_workstation.port, testing=testing)
    assert (ended.returncode, ended.lines, ended.err) == (0, ["True"], "")
