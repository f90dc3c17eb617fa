"""Waits for a link's running callback: a drop never waits for it, Ctrl-C
ends the main thread's disconnect and registrations while it runs (leaving
the state their docstrings name), and a callback that lets go of another
link while that link's callback waits for an answer on the first does not
hold the answer back. Each case runs in a child interpreter: a fault here
is a process that never ends."""

import pytest

from support.child_interpreter import ChildInterpreter
from support.interrupts import EVENT_TIMEOUT_S, INTERRUPTIBLE, interrupt, lines_after_the_call, next_own_line, own_lines

PRELUDE = INTERRUPTIBLE + """
    import datetime, threading, weakref

    import marlek_link as ml
    import _marlek_testing as testing

    Handler = ml.MarlekLinkEventHandler
    WAIT_S = EVENT_TIMEOUT_S


    def connected(host, port, timeout=datetime.timedelta(minutes=10)):
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(timeout)
        assert not link.connect()
        return link


    def streaming(link, on_rows):
        handler = Handler.make_live_data_rows_event_handler(on_rows)
        link.set_event_handler(handler)
        job = threading.Thread(target=link.do_job, args=(testing.cv_job(),), daemon=True)
        job.start()
        return handler, job
    """.replace("EVENT_TIMEOUT_S", str(EVENT_TIMEOUT_S))

# argv: host, port of a workstation that streams, host, port of one whose
# jobs never end. A function's link streams; its rows callback starts a job
# on the other link, which never ends; the function returns, dropping the
# link while that callback waits.
DROP_CHILD = PRELUDE + """
    host, port, endless_host, endless_port = sys.argv[1:5]
    other = connected(endless_host, endless_port)


    def streams_and_returns():
        entered = threading.Event()

        def on_rows(_):
            entered.set()
            other.do_job(testing.cv_job())

        link = connected(host, port)
        # Its first event ends the do_job call; the rows go on streaming.
        stop = weakref.WeakMethod(link.cancel_pending_operations)
        link.set_event_handler(Handler.make_live_data_header_event_handler(lambda header, info: stop()()))
        link.set_event_handler(Handler.make_live_data_rows_event_handler(on_rows))
        link.do_job(testing.cv_job())
        assert entered.wait(WAIT_S)


    streams_and_returns()
    print("dropped", flush=True)
    """


def test_dropping_a_link_whose_callback_never_returns(fake_workstation_with, testing):
    streams = fake_workstation_with()
    endless = fake_workstation_with()
    endless.command(do="endless_jobs")
    with ChildInterpreter(DROP_CHILD, streams.host, streams.port, endless.host, endless.port, testing=testing) as child:
        dropped = child.next_line(EVENT_TIMEOUT_S)
        ended = child.finish()

    assert dropped == "dropped", ended.err
    # The exit stops the endless job, and with it the callback.
    assert ended.returncode == 0, ended.err


# argv: host, port, kind. The main thread calls the kind's method, under
# the profile, while a rows callback of the link waits. Interrupted, the
# child lets the callback return and prints what the call left: whether the
# link is connected, and which handlers a second job calls.
INTERRUPTED_CHILD = PRELUDE + """
    host, port, kind = sys.argv[1:4]
    entered = threading.Event()
    release = threading.Event()
    calls = []


    def on_rows(_):
        calls.append("rows")
        entered.set()
        release.wait()


    link = connected(host, port)
    rows_handler, first_job = streaming(link, on_rows)
    assert entered.wait(WAIT_S)
    header_handler = Handler.make_live_data_header_event_handler(lambda header, info: calls.append("header"))
    call = {
        "disconnect": link.disconnect,
        "clear_event_handler": lambda: link.clear_event_handler(rows_handler),
        "set_event_handler": lambda: link.set_event_handler(header_handler),
    }[kind]

    interrupted(lambda: profiled(call))
    release.set()
    first_job.join(WAIT_S)
    assert not first_job.is_alive()
    print("connected" if link.is_connected() else "disconnected", flush=True)
    if kind == "disconnect":
        assert not link.connect()
    calls.clear()
    assert not link.do_job(testing.cv_job())
    print(" ".join(sorted(set(calls))) or "none", flush=True)
    """

# kind, what the link is after the callback has returned, the handlers a
# second job calls.
INTERRUPTED_CASES = [
    ("disconnect", "disconnected", "rows"),
    ("clear_event_handler", "connected", "none"),
    ("set_event_handler", "connected", "header rows"),
]


@pytest.mark.parametrize("kind, link_after, handlers_after", INTERRUPTED_CASES, ids=[c[0] for c in INTERRUPTED_CASES])
def test_ctrl_c_ends_a_wait_for_a_running_callback(fake_workstation, testing, kind, link_after, handlers_after):
    with ChildInterpreter(INTERRUPTED_CHILD, fake_workstation.host, fake_workstation.port, kind, testing=testing) as child:
        assert lines_after_the_call(child, kind), child.finish().err
        answer, _ = interrupt(child, next_own_line)
        assert answer == "interrupted", answer
        ended = child.finish()

    assert (ended.returncode, own_lines(ended)) == (0, ["interrupted", link_after, handlers_after]), ended.err


# argv: host, port. Link A's rows callback disconnects link B while B's
# rows callback waits for an answer on A, which only A's thread reads (the
# question cannot even leave before A's callback returns: A's callback waits
# for the wait's registration). A's request time-out is far beyond the
# test's bound.
ASKED_CHILD = PRELUDE + """
    import _marlek_link

    host, port = sys.argv[1:3]
    a_entered = threading.Event()
    b_asking = threading.Event()
    answers = []
    answered = threading.Event()

    a = connected(host, port)
    b = connected(host, port)


    def on_rows_of_a(_):
        if a_entered.is_set():
            return
        a_entered.set()
        assert _marlek_link._await_answer_awaited(WAIT_S), "B's callback never waited for its answer"
        b.disconnect()
        print("let go", flush=True)


    def on_rows_of_b(_):
        if not b_asking.is_set():
            b_asking.set()
            answers.append(a.get_workstation_status())
            answered.set()


    streaming(a, on_rows_of_a)
    assert a_entered.wait(WAIT_S)
    streaming(b, on_rows_of_b)
    answered.wait(WAIT_S)
    print(type(answers[0]).__name__ if answers else "no answer", flush=True)
    """


def test_letting_go_of_a_link_whose_callback_waits_for_an_answer(fake_workstation, testing):
    with ChildInterpreter(ASKED_CHILD, fake_workstation.host, fake_workstation.port, testing=testing) as child:
        let_go = child.next_line(EVENT_TIMEOUT_S)
        ended = child.finish()

    assert let_go == "let go", ended.err
    assert (ended.returncode, ended.lines) == (0, ["let go", "WorkstationStatus"]), ended.err
