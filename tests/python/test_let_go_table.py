"""Every way of letting go of a link, as one table: how it is let go × what
runs meanwhile × how the workstation behaves × plain or TLS × the calling
thread. Each cell runs in a child interpreter and checks what the README
and the docstrings promise: from the moment the let-go begins no callback
of the link starts, the status callback included (the link drops it
first); disconnect and connect wait for a running callback of the link
where they are made outside it, a drop never waits; Ctrl-C ends the main
thread's disconnect, whatever it waits for; a call in progress ends; and
the exit that follows does not wait out the closing handshake (30 s) of a
workstation that never answers the close frame."""

import itertools
import json
import time

import pytest

from support.child_interpreter import ChildInterpreter
from support.eventually import eventually, requested
from support.interrupts import (EVENT_TIMEOUT_S, INTERRUPTIBLE, REACTION_BOUND_S, interrupt, lines_after_the_call,
                                next_own_line)

WAYS = ["disconnect", "drop", "connect", "own_callback", "other_callback", "interrupted", "exit"]
RUNS = ["nothing", "callback", "endless_callback", "job", "request"]
STATIONS = ["answers", "never_answers_close", "gone"]
CALLERS = ["main", "plain", "callback"]

# The ways that wait for a running callback of the link and then for the
# workstation's answer to the close frame.
WAITING = {"disconnect", "connect", "other_callback"}
# Against the closing handshake's 30 s: the exit ends within about a second.
EXIT_BOUND_S = 10
# The closing handshake's limit where a cell's let-go is meant to wait it out.
SHORT_HANDSHAKE_MS = 1500
QUEUED = 20

LOG_EVENT = json.dumps({
    "type": "EVENT",
    "event": {"type": "MESSAGE_FROM_SERVER",
              "message": {"severity": "MESSAGE", "message": "queued", "date_time": "2026-01-01T00:00:00"}},
})


def not_a_cell(way, runs, station, caller):
    """Why a combination is no cell of the table; None for a cell. The one
    place where combinations are left out."""
    if (caller == "callback") != (way in ("own_callback", "other_callback")):
        return "the ways in a callback name their thread; the others are made on threads in no callback"
    if way in ("interrupted", "exit") and caller != "main":
        return ("Ctrl-C reaches the main thread alone; and every cell ends with the exit, after a let-go on "
                "whichever thread")
    if way == "interrupted" and runs != "endless_callback" and station != "never_answers_close":
        return "nothing to interrupt: the disconnect waits for neither a callback nor the close frame's answer"
    if way == "exit" and runs == "endless_callback":
        return "the exit waits for a callback that never returns, as the README says; nothing could release it"
    if way == "connect" and station != "gone":
        return "connect replaces a session that is no longer connected; a connected one it leaves alone"
    if way == "drop" and runs in ("job", "request"):
        return "a call in progress holds the link: the script has no last reference to drop"
    if way == "own_callback" and runs in ("callback", "endless_callback"):
        return "a link's callbacks run one at a time: none other runs while its own callback lets go of it"
    return None


CELLS = [cell for cell in itertools.product(WAYS, RUNS, STATIONS, [False, True], CALLERS) if not_a_cell(*cell[:3], cell[4]) is None]

# argv: way, runs, caller, the closing handshake's limit in ms (0: the
# usual), host and port of the link's workstation and of the other link's,
# and for TLS the test CA's file. Lines: "ready" once connected with calls
# under way, "entered" once the link's callback runs, "trigger" when the
# other link's callback is due, "ending" as the script ends; an exit
# function registered before the module was imported prints the report,
# after the module's exit hook.
CHILD = INTERRUPTIBLE + """
    import atexit, datetime, json, threading, time

    report = {"late": 0, "heard": [], "running_at_return": None, "released_by_bound": False, "calls_alive": 0,
              "connected_after": None}
    calls = []


    def final_report():
        if way == "exit":
            # The exit hook has let go of the link by now.
            report["calls_alive"] = alive_after(calls)
        print("report", json.dumps(report), flush=True)


    atexit.register(final_report)

    import _marlek_link
    import marlek_link as ml
    import _marlek_testing as testing

    way, runs, caller, handshake_ms, host, port, other_host, other_port, *ca_files = sys.argv[1:]
    WAIT_S = EVENT_TIMEOUT_S
    if int(handshake_ms):
        _marlek_link._set_closing_handshake_limit(int(handshake_ms))
    Handler = ml.MarlekLinkEventHandler
    began, returned = threading.Event(), threading.Event()
    entered, release = threading.Event(), threading.Event()
    # Told once a workstation that goes away has gone.
    go = threading.Event()
    running = [0]
    if way == "exit":
        # Runs just before the module's exit hook, which was registered at
        # the import: the let-go begins.
        atexit.register(began.set)


    # Well inside the test's wait for the script's next line, so that a call
    # that outlives the let-go is reported as such.
    def alive_after(threads):
        for thread in threads:
            thread.join(WAIT_S / 3)
        return sum(thread.is_alive() for thread in threads)


    # Whether, within the seconds given, no other callback of the link can
    # start: a drop returns once it has silenced the link, and every way but
    # connect then waits for the link's running callback. The link sees its
    # workstation gone only once its callback has returned, so connect meets
    # none running: there it is once the workstation has gone.
    def silenced(seconds):
        if way == "drop":
            return returned.wait(seconds)
        if way == "connect":
            return go.wait(seconds)
        return _marlek_link._await_close_awaited(seconds)


    def connected(link_host, link_port, tls):
        flags = ml.MarlekLinkConnectionFlags.NONE
        if tls:
            flags = ml.MarlekLinkConnectionFlags.USE_SSL | ml.MarlekLinkConnectionFlags.SSL_DO_NOT_USE_SYSTEM_CAS
        link = ml.MarlekLink(link_host, link_port, flags)
        if tls:
            link.ssl_set_tls_configuration(ml.TlsConfiguration(ca_files))
        link.set_request_timeout(datetime.timedelta(minutes=10))
        assert not link.connect()
        return link


    # The script's one reference to the link: a drop clears it.
    holder = [connected(host, port, bool(ca_files))]
    holder[0].set_connection_status_callback(lambda status: began.is_set() and report["heard"].append(status.name))


    def let_go():
        began.set()
        try:
            if way == "drop":
                holder.clear()
            elif way == "connect":
                assert not holder[0].connect()
            elif way == "interrupted":
                interrupted(lambda: profiled(holder[0].disconnect))
            elif way != "exit":
                holder[0].disconnect()
        finally:
            report["running_at_return"] = running[0]
            returned.set()


    first = [True]


    def on_message(*_):
        running[0] += 1
        if began.is_set():
            report["late"] += 1
        if first[0]:
            first[0] = False
            entered.set()
            if way == "own_callback":
                # Lets go of a link whose workstation has gone once it has;
                # dropped before the messages were read, the workstation
                # would leave no callback to let go in.
                go.wait(WAIT_S)
                let_go()
            elif runs == "callback":
                # Runs on until no other callback of the link can start: one
                # that starts after the let-go began is then late for sure.
                silenced(WAIT_S)
            elif runs == "endless_callback" and not release.wait(WAIT_S):
                report["released_by_bound"] = True
        running[0] -= 1


    holder[0].set_event_handler(Handler.make_log_message_event_handler(on_message))
    if runs in ("job", "request"):
        call = holder[0].do_job if runs == "job" else holder[0].get_workstation_status
        arguments = (testing.cv_job(),) if runs == "job" else ()
        calls.append(threading.Thread(target=call, args=arguments, daemon=True))
        del call
        calls[0].start()
    if runs == "endless_callback":
        # Set free once silenced, or once a disconnect that Ctrl-C ends has
        # returned. A moment that never comes is reported, and the callback
        # set free all the same so that the script ends.
        def free():
            if not (returned.wait(WAIT_S) if way == "interrupted" else silenced(WAIT_S)):
                report["released_by_bound"] = True
            release.set()


        threading.Thread(target=free, daemon=True).start()

    other = None
    if way == "other_callback":
        other = connected(other_host, other_port, False)
        other.set_event_handler(Handler.make_log_message_event_handler(lambda *_: began.is_set() or let_go()))
    print("ready", flush=True)
    assert input() == "sent"
    if runs in ("callback", "endless_callback") or way == "own_callback":
        assert entered.wait(WAIT_S)
    print("entered", flush=True)
    assert input() == "go"
    go.set()
    if way == "connect":
        # The link's state gives no event while its callback runs: looked
        # at slice by slice.
        deadline = time.monotonic() + WAIT_S
        while holder[0].is_connected():
            assert time.monotonic() < deadline, "the link never saw its workstation go"
            time.sleep(0.01)
    if way == "other_callback":
        print("trigger", flush=True)
    elif way == "exit":
        # The script ends with the link: the module's exit hook lets go of it.
        returned.set()
    elif way == "own_callback":
        pass
    elif caller == "main":
        let_go()
    else:
        plain = threading.Thread(target=let_go)
        plain.start()
        plain.join()
    assert returned.wait(WAIT_S), "the let-go never came back"
    if way != "exit":
        report["calls_alive"] = alive_after(calls)
    if way == "interrupted":
        report["connected_after"] = holder[0].is_connected()
    print("ending", flush=True)
    """.replace("EVENT_TIMEOUT_S", str(EVENT_TIMEOUT_S)).replace("WAITING", repr(sorted(WAITING)))


def ca_of(material):
    return str(material / "test-ca.pem")


@pytest.mark.parametrize("way, runs, station, tls, caller", CELLS,
                         ids=["-".join([way, runs, station, "tls" if tls else "plain", caller])
                              for way, runs, station, tls, caller in CELLS])
def test_let_go(fake_workstation_with, testing, tmp_path, way, runs, station, tls, caller):
    material = tmp_path / "tls"
    options = (["--pause-reading-after-upgrade"] if station == "never_answers_close" else []) + (
        ["--tls-dir", str(material)] if tls else [])
    server = fake_workstation_with(*options)
    other = fake_workstation_with()
    if runs == "job":
        server.command(do="endless_jobs")
    if runs == "request":
        server.command(do="silent", command="/status")
    # The certificate is made for "localhost".
    host, ca_files = ("localhost", [ca_of(material)]) if tls else (server.host, [])
    waits_out_the_handshake = station == "never_answers_close" and way in WAITING
    handshake_ms = SHORT_HANDSHAKE_MS if waits_out_the_handshake else 0
    with ChildInterpreter(CHILD, way, runs, caller, handshake_ms, host, server.port, other.host, other.port,
                          *ca_files, testing=testing) as child:
        assert child.next_line() == "ready", child.finish().err
        if runs in ("job", "request") and station != "never_answers_close":
            eventually(requested(server, "/job/start" if runs == "job" else "/status"), "the call to reach the workstation")
        if runs in ("callback", "endless_callback") or way == "own_callback":
            for _ in range(QUEUED):
                server.command(do="send", text=LOG_EVENT)
        child.tell("sent")
        assert child.next_line() == "entered", child.finish().err
        if station == "gone":
            server.command(do="drop")
        child.tell("go")
        reaction = None
        if way == "interrupted":
            assert lines_after_the_call(child, "disconnect"), child.finish().err
            line, reaction = interrupt(child, next_own_line)
            assert line == "interrupted", child.finish().err
        elif way == "other_callback":
            assert next_own_line(child) == "trigger", child.finish().err
            other.command(do="send", text=LOG_EVENT)
        line = next_own_line(child)
        assert line == "ending", child.finish().err
        ending = time.monotonic()
        ended = child.finish(EXIT_BOUND_S * 6)
        exit_took = time.monotonic() - ending

    assert ended.returncode == 0, ended.err
    reports = [line for line in ended.lines if line.startswith("report ")]
    assert reports, ended.err
    report = json.loads(reports[-1][len("report "):])
    assert report["late"] == 0, "a callback of the link started after the let-go began"
    if way != "connect":
        assert report["heard"] == [], "the status callback was called after the let-go began"
    if way in WAITING:
        assert report["running_at_return"] == 0, "the let-go returned while a callback of the link ran"
    assert not report["released_by_bound"], ("the endless callback was set free by its bound: a let-go that waits "
                                             "for it never did, or one that does not never returned")
    assert report["calls_alive"] == 0, "a call in progress outlived the let-go"
    if reaction is not None:
        assert reaction < REACTION_BOUND_S, f"Ctrl-C ended the disconnect after {reaction:.1f} s"
        assert report["connected_after"] is False, "an interrupted disconnect left the link connected"
    assert exit_took < EXIT_BOUND_S, f"the exit took {exit_took:.1f} s after the let-go"


# The limits and waits of a let-go, as a table of its own: each cell is a
# let-go whose timing is the point. The closing handshake's limit is short
# (TIMING_LIMIT_MS), and what the cells wait for outlasts it by far, so that
# a wait counted from the wrong moment shows.
TIMING_LIMIT_MS = 1000
# Beyond the limit and the let-go's margin together (1.5 s).
PAST_THE_LIMIT_S = 3
# Beyond every bound of the cells: only a wait for the closing handshake of
# a workstation that never answers lasts it.
LONG_LIMIT_MS = 300_000
# A callback that runs past the limit, counted from the let-go's call;
# Ctrl-C past that limit while a callback still runs; a cancellation of a
# connect that waits for the replaced session's running callback; a second
# disconnect while a first waits for a running callback; and, after a
# disconnect whose wait for a workstation that never answers was ended by
# Ctrl-C, a connect, a disconnect of that link in another link's callback,
# and one in the link's own callback once it has connected again.
TIMING_CELLS = [("outlasting_callback", "never_answers_close"),
                ("interrupted_past_the_limit", "answers"),
                ("interrupted_past_the_limit", "never_answers_close"),
                ("cancel_during_connect", "gone"),
                ("two_at_once", "answers"),
                ("two_at_once", "never_answers_close"),
                ("connect_after_interrupted", "never_answers_close"),
                ("other_callback_after_interrupted", "never_answers_close"),
                ("own_callback_after_interrupted", "never_answers_close")]
# Of those, the disconnects in a callback; with the connect, the cells that
# begin with that interrupted disconnect, under the long limit: whatever
# comes after it must not wait out that close.
IN_A_CALLBACK = {"other_callback_after_interrupted", "own_callback_after_interrupted"}
AFTER_INTERRUPTED = {"connect_after_interrupted", *IN_A_CALLBACK}

# argv: the cell's timing, the closing handshake's limit in ms, host and port
# of the link's workstation and of another that answers. Lines: "ready" once
# connected, "entered" once the held callback runs, "trigger" when the
# callback that lets go is due, "ending" with the report as the script ends.
TIMING_CHILD = INTERRUPTIBLE + """
    import json, threading, time

    import _marlek_link
    import marlek_link as ml

    timing, limit_ms, host, port, other_host, other_port = sys.argv[1:]
    WAIT_S = EVENT_TIMEOUT_S
    _marlek_link._set_closing_handshake_limit(int(limit_ms))
    report = {"running_at_return": None, "released_by_bound": False}
    entered, release, let_go_returned = threading.Event(), threading.Event(), threading.Event()
    running = [0]
    first = [True]


    def held(*_):
        if not first[0]:
            return
        first[0] = False
        running[0] += 1
        entered.set()
        if timing == "outlasting_callback":
            _marlek_link._await_close_awaited(WAIT_S)
            time.sleep(PAST_THE_LIMIT_S)
            report["callback_returned"] = time.monotonic()
        else:
            report["released_by_bound"] = not release.wait(WAIT_S)
        running[0] -= 1


    def let_go_in_callback(*_):
        link.disconnect()
        let_go_returned.set()


    link = ml.MarlekLink(host, port)
    if timing == "cancel_during_connect":
        # The replaced session's callback: the one that hears its end.
        link.set_connection_status_callback(lambda status: status.name == "DISCONNECTED" and held())
    else:
        # In the own callback's cell the handler lets go of the link: the
        # first connection gets no event, the one made after the interrupt
        # does.
        on_message = let_go_in_callback if timing == "own_callback_after_interrupted" else held
        link.set_event_handler(ml.MarlekLinkEventHandler.make_log_message_event_handler(on_message))
    assert not link.connect()
    print("ready", flush=True)
    if timing not in AFTER_INTERRUPTED:
        assert entered.wait(WAIT_S)
    print("entered", flush=True)

    if timing == "outlasting_callback":
        link.disconnect()
        report["after_callback"] = time.monotonic() - report["callback_returned"]
    elif timing == "interrupted_past_the_limit":
        interrupted(lambda: profiled(link.disconnect))
        report["running_at_return"] = running[0]
    elif timing == "cancel_during_connect":
        deadline = time.monotonic() + WAIT_S
        while link.is_connected():
            assert time.monotonic() < deadline, "the link never saw its workstation go"
            time.sleep(0.01)
        threading.Thread(target=lambda: _marlek_link._await_close_awaited(WAIT_S) and link.cancel_pending_operations(),
                         daemon=True).start()
        report["error"] = link.connect().get_error_code_enum().name
        report["running_at_return"] = running[0]
    elif timing == "two_at_once":
        first_let_go = threading.Thread(target=link.disconnect)
        first_let_go.start()
        assert _marlek_link._await_close_awaited(WAIT_S)
        # Set free once the second disconnect waits as well.
        threading.Thread(target=lambda: _marlek_link._await_close_awaited(WAIT_S, 2) and release.set(),
                         daemon=True).start()
        link.disconnect()
        report["running_at_return"] = running[0]
        release.set()
        first_let_go.join(WAIT_S)
    elif timing == "connect_after_interrupted":
        interrupted(lambda: profiled(link.disconnect))
        link.set_destination_host(other_host, other_port)
        began = time.monotonic()
        assert not link.connect()
        link.disconnect()
        report["connect_took"] = time.monotonic() - began
    elif timing in AFTER_INTERRUPTED:
        # Then a disconnect in a callback, of another link or of the link's
        # next connection.
        interrupted(lambda: profiled(link.disconnect))
        if timing == "own_callback_after_interrupted":
            link.set_destination_host(other_host, other_port)
            assert not link.connect()
        else:
            other = ml.MarlekLink(other_host, other_port)
            assert not other.connect()
            other.set_event_handler(ml.MarlekLinkEventHandler.make_log_message_event_handler(let_go_in_callback))
        print("trigger", flush=True)
        # Far inside the long limit: a disconnect that waits out the old
        # close shows, and the exit then cuts that close short.
        report["let_go_returned"] = let_go_returned.wait(WAIT_S / 2)
    release.set()
    print("ending", json.dumps(report), flush=True)
    """.replace("EVENT_TIMEOUT_S", str(EVENT_TIMEOUT_S)).replace("PAST_THE_LIMIT_S", str(PAST_THE_LIMIT_S)).replace(
    "AFTER_INTERRUPTED", repr(sorted(AFTER_INTERRUPTED)))


@pytest.mark.parametrize("timing, station", TIMING_CELLS, ids=["-".join(cell) for cell in TIMING_CELLS])
def test_let_go_timing(fake_workstation_with, testing, timing, station):
    server = fake_workstation_with(*(["--pause-reading-after-upgrade"] if station == "never_answers_close" else []))
    other = fake_workstation_with()
    limit_ms = LONG_LIMIT_MS if timing in AFTER_INTERRUPTED else TIMING_LIMIT_MS
    with ChildInterpreter(TIMING_CHILD, timing, limit_ms, server.host, server.port, other.host, other.port,
                          testing=testing) as child:
        assert child.next_line() == "ready", child.finish().err
        if timing == "cancel_during_connect":
            server.command(do="drop")
        elif timing not in AFTER_INTERRUPTED:
            server.command(do="send", text=LOG_EVENT)
        assert next_own_line(child) == "entered", child.finish().err
        reaction = None
        if timing == "interrupted_past_the_limit" or timing in AFTER_INTERRUPTED:
            assert lines_after_the_call(child, "disconnect"), child.finish().err
            if timing == "interrupted_past_the_limit":
                time.sleep(PAST_THE_LIMIT_S)
            line, reaction = interrupt(child, next_own_line)
            assert line == "interrupted", child.finish().err
        if timing in IN_A_CALLBACK:
            assert next_own_line(child) == "trigger", child.finish().err
            other.command(do="send", text=LOG_EVENT)
        line = next_own_line(child)
        assert line is not None and line.startswith("ending "), child.finish().err
        report = json.loads(line[len("ending "):])
        ended = child.finish(EXIT_BOUND_S * 6)

    assert ended.returncode == 0, ended.err
    assert not report["released_by_bound"], "the held callback was never released: a let-go waited for it"
    if reaction is not None:
        assert reaction < REACTION_BOUND_S, f"Ctrl-C ended the disconnect after {reaction:.1f} s"
    if timing == "outlasting_callback":
        assert report["after_callback"] >= TIMING_LIMIT_MS / 1000 * 0.8, (
            "the close frame's answer was not awaited the limit after the callback returned")
    if timing == "interrupted_past_the_limit":
        assert report["running_at_return"] == 1, "Ctrl-C did not end the wait for the running callback"
    if timing == "cancel_during_connect":
        assert report["error"] == "STOPPED_MANUALLY", report
        assert report["running_at_return"] == 1, "the cancellation did not end connect's wait for the callback"
    if timing == "two_at_once":
        assert report["running_at_return"] == 0, "the second disconnect returned while a callback of the link ran"
    if timing == "connect_after_interrupted":
        assert report["connect_took"] < EVENT_TIMEOUT_S / 2, (
            "connect waited for the closing handshake of the session whose disconnect Ctrl-C ended")
    if timing in IN_A_CALLBACK:
        assert report["let_go_returned"], (
            "a disconnect in a callback waited for the closing handshake of the session whose disconnect Ctrl-C ended")
