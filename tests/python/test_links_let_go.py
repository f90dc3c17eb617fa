"""Once a link is let go of (the collector finalizes or clears it, or it is
deallocated) none of its callbacks starts: a connection thread never calls
into objects the collector is taking apart, whatever lets the interpreter
lock go during the collection. Each case runs many rounds in a child
interpreter, since a fault here is a crash."""

from concurrent.futures import ThreadPoolExecutor

import pytest

from support.child_interpreter import run_child

ROUNDS = 150

# argv: host, port, shape, rounds. Each round connects a link, hands it to a
# callable of the given shape that a rows handler of the link refers to,
# starts a job whose rows stream at once and lets go of everything. Every
# callback checks that what it uses is whole; an exception in one is
# reported on standard error.
CYCLE_CHILD = """
    import datetime, gc, sys

    host, port, shape, rounds = sys.argv[1:5]
    import marlek_link as ml
    import _marlek_testing as testing

    Handler = ml.MarlekLinkEventHandler


    class ModuleLevelHolder:
        def __init__(self, link):
            self.link = link
            self.rows = 0
            link.set_event_handler(Handler.make_live_data_rows_event_handler(self.on_rows))

        def on_rows(self, rows):
            self.rows += len(rows)
            self.link.is_connected()


    def bound_method_of_a_local_class(link):
        # The class, its functions and their cells are in the cycle too.
        class Holder:
            def __init__(self):
                self.link = link
                self.rows = 0
                link.set_event_handler(Handler.make_live_data_rows_event_handler(self.on_rows))

            def on_rows(self, rows):
                self.rows += len(rows)
                self.link.is_connected()

        Holder()


    def closure(link):
        def on_rows(rows):
            link.is_connected()

        link.set_event_handler(Handler.make_live_data_rows_event_handler(on_rows))


    def default_argument(link):
        link.set_event_handler(Handler.make_live_data_rows_event_handler(lambda rows, link=link: link.is_connected()))


    def status_and_rows_of_a_local_class(link):
        class Holder:
            def __init__(self):
                self.link = link
                link.set_connection_status_callback(self.on_status)
                link.set_event_handler(Handler.make_live_data_rows_event_handler(self.on_rows))

            def on_status(self, status):
                self.link.is_connected()

            def on_rows(self, rows):
                self.link.is_connected()

        Holder()


    def bound_method_of_a_module_level_class(link):
        ModuleLevelHolder(link)


    collect = not shape.endswith("+auto")
    make = globals()[shape.removesuffix("+auto")]
    for _ in range(int(rounds)):
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(datetime.timedelta(seconds=10))
        assert not link.connect()
        make(link)
        assert not link.do_job(testing.cv_job())
        del link
        if collect:
            gc.collect()
    print("done", flush=True)
    """

SHAPES = [
    "bound_method_of_a_local_class",
    "closure",
    "default_argument",
    "status_and_rows_of_a_local_class",
    "bound_method_of_a_module_level_class",
    # The automatic collector alone.
    "bound_method_of_a_module_level_class+auto",
    "bound_method_of_a_local_class+auto",
]
CHILDREN = 2


@pytest.mark.parametrize("shape", SHAPES)
def test_a_collected_cycle_is_never_called_while_it_is_taken_apart(fake_workstation_with, testing, shape):
    servers = [fake_workstation_with() for _ in range(CHILDREN)]
    for server in servers:
        server.command(do="no_pauses")
    with ThreadPoolExecutor(CHILDREN) as pool:
        results = list(pool.map(
            lambda server: run_child(CYCLE_CHILD, server.host, server.port, shape, ROUNDS, testing=testing),
            servers))
    for ended in results:
        assert (ended.returncode, ended.lines, ended.err) == (0, ["done"], "")


# argv: host, port, how, rounds. Each round registers one rows handler with
# a new link and with a link that stays, starts a job on the new link, lets
# go of it while its rows stream, then runs a job on the link that stays.
# From the moment the new link is let go of, the handler must get the rows
# events of the second job alone: a late call of the link let go of adds
# one, and a link that stays must never be refused.
LET_GO_CHILD = """
    import datetime, gc, sys, threading

    host, port, how, rounds = sys.argv[1:5]
    import marlek_link as ml
    import _marlek_testing as testing

    Handler = ml.MarlekLinkEventHandler
    CV_ROW_EVENTS = 5
    done = threading.Semaphore(0)
    sys.setswitchinterval(1000)


    def connected():
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(datetime.timedelta(seconds=10))
        assert not link.connect()
        return link


    staying = connected()
    staying.set_event_handler(Handler.make_job_done_event_handler(lambda info: done.release()))
    wrong = []
    for number in range(int(rounds)):
        link = connected()
        counted = {"after": None}

        def on_rows(rows):
            if counted["after"] is not None:
                counted["after"] += 1

        shared = Handler.make_live_data_rows_event_handler(on_rows)
        link.set_event_handler(shared)
        staying.set_event_handler(shared)
        if how == "collected":
            link.set_event_handler(Handler.make_job_done_event_handler(lambda info, link=link: None))
        assert not link.do_job(testing.cv_job())
        # No other thread takes the interpreter lock until this one lets it
        # go: in the link's deallocation, or in the collection.
        counted["after"] = 0
        del link
        if how == "collected":
            gc.collect()
        assert not staying.do_job(testing.cv_job())
        assert done.acquire(timeout=60)
        if counted["after"] != CV_ROW_EVENTS:
            wrong.append(counted["after"])
        staying.clear_event_handler(shared)
    print(wrong, flush=True)
    """


@pytest.mark.parametrize("how", ["deallocated", "collected"])
def test_no_callback_of_a_link_let_go_of_starts(fake_workstation, testing, how):
    fake_workstation.command(do="no_pauses")
    ended = run_child(LET_GO_CHILD, fake_workstation.host, fake_workstation.port, how, ROUNDS, testing=testing)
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
