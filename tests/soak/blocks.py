"""The building blocks of a script's main thread. Each draws its details,
writes its lines into the draft and keeps the draft's picture of the links
true. Blocks that wait on a link do so only on calm links (draft.py)."""

from . import callbacks
from .draft import ENDLESS, HUNG, LEAVING, PORT, SILENT


def daemon_or_plain(draft):
    daemon = draft.rng.random() < 0.6
    draft.plain_threads |= not daemon
    return daemon


def new_link(draft):
    """A link in one of the states of a link's life."""
    state = draft.rng.choice(["never connected", "idle", "disconnected", "connecting", "streaming",
                              "streaming, not waited for", "in a job that never ends", "in id"])
    port = {"connecting": SILENT, "in id": SILENT, "in a job that never ends": ENDLESS}.get(state, PORT)
    plan = draft.add_link(port)
    make = "new_link" if port == SILENT or state == "never connected" else "connected"
    draft.emit(f'links["{plan.name}"] = {make}({plan.cls}, {port})  # {state}')
    if state == "disconnected":
        draft.emit(f'links["{plan.name}"].disconnect()')
    elif state == "streaming, not waited for":
        draft.emit(f'start_streaming("{plan.name}")')
    elif state in ("connecting", "streaming", "in a job that never ends", "in id"):
        daemon = daemon_or_plain(draft)
        # A plain thread is joined at the end: its call must end when
        # cancelled, which an id without a limit does not.
        call = {"connecting": "connect", "in id": "id" if daemon else "id_briefly"}.get(state, "do_job")
        draft.emit(f'keep_calling("{plan.name}", "{call}", daemon={daemon})')
        plan.busy = True


def discovery(draft):
    daemon = daemon_or_plain(draft)
    # A plain thread's round must end by itself; a daemon thread may also
    # listen where nothing answers, for a minute.
    milliseconds, port = draft.rng.choice([(200, "int(UDP_PORT)"), (1500, "int(UDP_PORT)")]
                                          + ([(60_000, "9")] if daemon else []))
    draft.emit(f"keep_discovering({daemon}, {milliseconds}, {port})")


def handler(draft):
    """A calm callback on a calm link."""
    own = draft.pick(draft.calm_links())
    if own is None:
        return new_link(draft)
    event = draft.rng.choice(list(callbacks.EVENTS))
    callbacks.register(draft, own, event, callbacks.body(draft, own))


def waiting_callbacks(draft):
    """A link streaming on a daemon thread whose rows callback waits on
    something that may never come: a job that never ends, an id or a
    discovery without answer. The script may end while it waits."""
    own = draft.add_link(PORT, calm=False)
    draft.emit(f'links["{own.name}"] = connected({own.cls}, PORT)')
    wait = draft.rng.choice(["job", "id", "discovery", "job of a streaming link"])
    if wait == "discovery":
        lines = ["testing.loopback_discovery(60_000, 9).discover()"]
    else:
        port = {"job": ENDLESS, "id": SILENT, "job of a streaming link": PORT}[wait]
        target = draft.add_link(port, calm=False)
        make = "new_link" if port == SILENT else "connected"
        draft.emit(f'links["{target.name}"] = {make}({target.cls}, {port})')
        lines = [f'on_link("{target.name}", "id")' if wait == "id"
                 else f'on_link("{target.name}", "do_job", testing.cv_job())']
    callbacks.register(draft, own, "rows", callbacks.body(draft, own, lines))
    draft.emit(f'keep_calling("{own.name}", "do_job", daemon=True)')
    own.busy = True


def churn(draft):
    """Threads that set, clear and set again one handler of a calm link."""
    own = draft.pick(draft.calm_links())
    if own is None:
        return new_link(draft)
    number = draft.number()
    draft.emit(f"spare{number} = Handler.make_live_data_rows_event_handler(lambda rows: None)")
    daemon = draft.rng.random() < 0.4
    # A thread that sets the handler while another holds it.
    draft.stderr_lines.add("event handler already set")
    draft.emit(f'churn("{own.name}", spare{number}, threads={draft.rng.randint(2, 6)}, '
               f'rounds={draft.rng.randint(1, 20)}, daemon={daemon})')


def let_go(draft, own):
    """The script lets go of the link and of what holds it, maybe
    collecting at once."""
    draft.emit(f'links.pop("{own.name}", None)')
    for holder in own.holders:
        draft.emit(f"{holder} = None")
    if draft.rng.random() < 0.6:
        draft.emit("gc.collect()")
    del draft.links[own.name]


def drop(draft):
    own = draft.pick(draft.calm_links())
    if own is not None:
        let_go(draft, own)


def drop_while_streaming(draft):
    own = draft.add_link(PORT)
    draft.emit(f'links["{own.name}"] = connected({own.cls}, PORT)')
    if draft.rng.random() < 0.7:
        callbacks.register(draft, own, "rows", callbacks.body(draft, own))
    draft.emit(f'start_streaming("{own.name}")')
    let_go(draft, own)


def collect(draft):
    draft.emit("gc.collect()")


def main_thread_call(draft):
    """A call of the main thread on a calm link."""
    own = draft.pick(draft.calm_links())
    if own is None:
        return new_link(draft)
    calls = [f'on_link("{own.name}", {call})'
             for call in ['"is_connected"', '"get_connection_status"', '"get_workstation_status"', '"id", BRIEF']]
    if not own.busy and own.port != SILENT:
        calls += [f'on_link("{own.name}", "disconnect")', f'on_link("{own.name}", "connect")']
    if not own.busy and own.port == PORT:
        calls += [f'start_streaming("{own.name}")'] * 3
    draft.emit(draft.rng.choice(calls))


def timer(draft):
    """A timer whose signal handler makes a call that nests in whatever the
    main thread is doing; or the timer stopped."""
    own = draft.pick(draft.calm_links())
    if own is None or draft.rng.random() < 0.2:
        draft.emit("signal.setitimer(signal.ITIMER_REAL, 0)")
        draft.timer = False
        return
    draft.timer = True
    number = draft.number()
    interval = draft.rng.choice([0.02, 0.1, 0.3])
    if draft.rng.random() < 0.25:
        # Once: a fork in each tick would nest without end.
        action, interval = draft.fork(), 0
    else:
        action = draft.rng.choice([
            f'on_link("{own.name}", "get_workstation_status")',
            f'on_link("{own.name}", "is_connected")',
            f'on_link("{own.name}", "set_connection_status_callback", lambda status: None)',
            f'on_link("{own.name}", "set_connection_status_callback", None)',
        ])
    draft.emit(f"""
def on_alarm{number}(*_):
    {action}


signal.signal(signal.SIGALRM, on_alarm{number})
signal.setitimer(signal.ITIMER_REAL, {draft.rng.choice([0.01, 0.05, 0.2])}, {interval})
""")


def sigint(draft):
    """SIGINT to the script's own main thread, at once or while it waits in
    a call that would not end by itself; the script catches it."""
    wait = draft.rng.choice(["sleep", "job that never ends", "connect", "id", "discovery"])
    call = "lambda: None"
    if wait == "discovery":
        call = "lambda: testing.loopback_discovery(60_000, 9).discover()"
    elif wait != "sleep":
        port = ENDLESS if wait == "job that never ends" else SILENT
        # Its own link: no other block may wait on it afterwards.
        own = draft.add_link(port, calm=False)
        make = "connected" if port == ENDLESS else "new_link"
        draft.emit(f'links["{own.name}"] = {make}({own.cls}, {port})')
        method = {"job that never ends": '"do_job", testing.cv_job()', "connect": '"connect"', "id": '"id"'}[wait]
        call = f'lambda: on_link("{own.name}", {method})'
    draft.emit(f"interrupted({call}, after={draft.rng.choice([0.0, 0.05, 0.3])})")


def fork(draft):
    """A forked child: a call on an inherited link must return at once;
    then a link of its own works."""
    draft.emit(draft.fork(main_thread=True))


def let_go_across(draft):
    """Link A's rows callback lets go of link B (disconnect, or drop and
    collect) while B's rows callback makes calls on A, whose workstation
    answers at once: B's calls must not wait for A's callback."""
    a = draft.add_link(PORT, calm=False)
    b = draft.add_link(PORT, calm=False)
    for plan in (a, b):
        draft.emit(f'links["{plan.name}"] = connected({plan.cls}, PORT)')
    number = draft.number()
    # A lets go once B's callback has begun its calls, which go on until
    # then.
    draft.emit(f"calling{number} = threading.Event()")
    draft.emit(f"let_go{number} = threading.Event()")
    call = draft.rng.choice(['"get_workstation_status"', '"get_workstation_info"', '"id", BRIEF'])
    what = call.split('"')[1]
    callbacks.register(draft, b, "rows", [
        f"calling{number}.set()",
        "began = time.monotonic()",
        f"while not (let_go{number}.is_set() or exiting) and time.monotonic() - began < 5:",
        f'    timed("{what} on {a.name} in a callback of {b.name}", on_link, "{a.name}", {call})'])
    let_go_lines = draft.rng.choice([
        [f'on_link("{b.name}", "disconnect")'],
        [f'links.pop("{b.name}", None)', *(f'globals()["{holder}"] = None' for holder in b.holders),
         "gc.collect()"]])
    callbacks.register(draft, a, "rows", [f"if waited(calling{number}, 5) and not let_go{number}.is_set():",
                                          f"    time.sleep({draft.rng.choice([0, 0.001, 0.01])})",
                                          *("    " + line for line in let_go_lines),
                                          f"    let_go{number}.set()"])
    for plan in draft.rng.sample([a, b], 2):
        draft.emit(f'keep_calling("{plan.name}", "do_job", daemon=True)')
        plan.busy = True
    # The script goes on once the let-go is done (or, should the rows never
    # come, after a while).
    draft.emit(f"let_go{number}.wait(10)")


def drop_waiting(draft):
    """A function holds streaming links whose rows callbacks start a job on
    a link whose workstation never ends it, and returns once one of them
    waits in it: the drop of its links must not wait for those callbacks."""
    target = draft.add_link(ENDLESS, calm=False)
    draft.emit(f'links["{target.name}"] = connected({target.cls}, ENDLESS_PORT)')
    number = draft.number()
    cls = draft.rng.choice(["ml.MarlekLink", "ml.MarlekLinkExc"])
    draft.emit(f"""
def streaming_then_dropped{number}():
    held = []
    waiting = threading.Event()
    for index in range({draft.rng.randint(1, 4)}):
        name = f"dropped{number}_{{index}}"
        links[name] = connected({cls}, PORT)
        # Once streaming: start_streaming's registrations, made on a thread in
        # no callback, would wait for this callback, which never returns.
        start_streaming(name)
        links[name].set_event_handler(Handler.make_live_data_rows_event_handler(
            lambda rows: (waiting.set(), on_link("{target.name}", "do_job", testing.cv_job()))))
        held.append(links.pop(name))
    # Not timed: on a loaded machine a stream may end before its rows
    # callback is set, and then none waits.
    waiting.wait(5)
    timed("the drop of streaming links", held.clear)


streaming_then_dropped{number}()
""")


def early_exit(draft):
    """An exit function registered before the module's import calls a link
    on a thread it starts and joins: the call fails at once."""
    own = draft.pick(list(draft.links.values()))
    calls = ['new_link(ml.MarlekLink, PORT).connect()', 'new_link(ml.MarlekLink, SILENT_PORT).id()',
             'new_link(ml.MarlekLinkExc, PORT).get_workstation_status()']
    if own is not None:
        calls += [f'on_link("{own.name}", "{method}")'
                  for method in ["get_workstation_status", "connect", "id", "is_connected"]]
    number = draft.number()
    draft.emit(f"""
def on_exit{number}():
    thread = threading.Thread(target=lambda: quietly(lambda: {draft.rng.choice(calls)}), daemon=True)
    timed("a call on a thread of an exit function registered before the import",
          lambda: (thread.start(), thread.join()))


early_exit_calls.append(on_exit{number})
""")


# How long a slow rows callback takes, in seconds.
SLOW_CALLBACK_S = [0.2, 0.3, 0.5]


def slow_link(draft):
    """A link of its own, connected, whose rows callback is slow; its plan
    and the callback's name."""
    own = draft.add_link(PORT, calm=False)
    slow = f"slow{draft.number()}"
    draft.emit(f'''
links["{own.name}"] = surely_connected({own.cls}, PORT)
{slow} = SlowRows("{own.name}", {draft.rng.choice(SLOW_CALLBACK_S)})
links["{own.name}"].set_event_handler({slow}.handler)
''')
    return own, slow


def slow_stream(draft, count=1):
    """Links that stream without end (a daemon thread starts job after
    job) with a rows callback so slow that rows queue up behind it; the
    blocks that make them own them."""
    plans = []
    for _ in range(count):
        own, slow = slow_link(draft)
        draft.emit(f'keep_calling("{own.name}", "do_job", daemon=True)')
        own.busy = True
        plans.append((own, slow))
    return plans


def registration_during_stream(draft):
    """The main thread, and maybe a plain thread at once, set and clear a
    handler of a link whose slow callbacks run back to back: each
    registration waits for the running callback, then has its turn."""
    [(own, slow)] = slow_stream(draft)
    draft.emit(f'register_while_streaming("{own.name}", {slow}, rounds={draft.rng.randint(1, 4)}, '
               f'on_plain_thread={draft.rng.random() < 0.5})')


def let_go_silences(draft):
    """A disconnect or a drop of a link while its slow callback runs and
    rows wait, or the exit with several such links: no callback of the
    link starts once the let-go has begun. The exit lets go of them all at
    once: it waits for the longest running callback, not for their sum."""
    how = draft.rng.choice(["disconnect", "drop", "exit"])
    if how == "exit":
        # The callbacks check themselves once the exit has begun.
        slow_stream(draft, draft.rng.randint(3, 8))
        draft.exit_allowance_s = max(SLOW_CALLBACK_S)
        return
    own, slow = slow_link(draft)
    # Streaming after do_job has returned, held by the script alone.
    draft.emit(f'''
start_streaming("{own.name}")
let_go_while_slow("{own.name}", {slow}, "{how}")
''')
    if how == "drop":
        del draft.links[own.name]


def hung_workstation(draft):
    """Links to a workstation that answered the upgrade and then nothing
    (hung, or its cable pulled), maybe with a request in flight, left to
    the exit: it does not wait for the answers to its close frames."""
    for _ in range(draft.rng.randint(1, 3)):
        own = draft.add_link(HUNG, calm=False)
        draft.emit(f'links["{own.name}"] = surely_connected({own.cls}, HUNG_PORT)')
        if draft.rng.random() < 0.5:
            draft.emit(f'keep_calling("{own.name}", "status", daemon=True)')
            own.busy = True


def connect_after_hanging_status(draft):
    """The workstation goes away; the link's status callback does not
    return on DISCONNECTED; the main thread connects the link again, and
    SIGINT ends that connect at once."""
    own = draft.add_link(LEAVING, calm=False)
    number = draft.number()
    draft.emit(f'''
stuck{number}, release{number} = threading.Event(), threading.Event()


def on_status{number}(status):
    if status == ml.MarlekLinkConnectionStatusEnum.DISCONNECTED:
        stuck{number}.set()
        waited(release{number}, 60)


links["{own.name}"] = new_link({own.cls}, LEAVING_PORT)
links["{own.name}"].set_connection_status_callback(on_status{number})
quietly(links["{own.name}"].connect)
connect_while_status_hangs("{own.name}", stuck{number}, after={draft.rng.choice([0.0, 0.1, 0.5])})
release{number}.set()
''')


def job_with_hanging_handler(draft):
    """do_job on the main thread while its rows handler does not return:
    SIGINT, or a cancel from another thread, ends it at once."""
    own = draft.add_link(PORT, calm=False)
    number = draft.number()
    draft.emit(f'''
rows{number}, release{number} = threading.Event(), threading.Event()
links["{own.name}"] = surely_connected({own.cls}, PORT)
h{number} = Handler.make_live_data_rows_event_handler(lambda rows: (rows{number}.set(), waited(release{number}, 60)))
links["{own.name}"].set_event_handler(h{number})
job_while_handler_hangs("{own.name}", rows{number}, "{draft.rng.choice(["SIGINT", "cancel"])}")
release{number}.set()
''')


def job_after_hanging_handler(draft):
    """A job's rows handler does not return; SIGINT or a cancel ends its
    do_job; then do_job or wait_for_job_to_finish again while that handler
    still runs: SIGINT or a cancel ends that one at once too (its own
    registrations wait for no callback)."""
    own = draft.add_link(PORT, calm=False)
    number = draft.number()
    second = draft.rng.choice(["do_job", "wait_for_job_to_finish"])
    # wait_for_job_to_finish waits for the first job, which the handler holds up.
    second_job = f"job{number}" if second == "wait_for_job_to_finish" else "None"
    draft.emit(f'''
# A job's call while a handler of an earlier job does not return
rows{number}, release{number} = threading.Event(), threading.Event()
job{number} = testing.cv_job()
links["{own.name}"] = surely_connected({own.cls}, PORT)
h{number} = Handler.make_live_data_rows_event_handler(lambda rows: (rows{number}.set(), waited(release{number}, 60)))
links["{own.name}"].set_event_handler(h{number})
job_while_handler_hangs("{own.name}", rows{number}, "{draft.rng.choice(["SIGINT", "cancel"])}", job=job{number})
job_while_handler_hangs("{own.name}", rows{number}, "{draft.rng.choice(["SIGINT", "cancel"])}", "{second}",
                        {second_job}, after={draft.rng.choice([0.0, 0.01, 0.1, 0.3])})
release{number}.set()
''')


def interrupted_disconnect(draft):
    """disconnect on the main thread of a link whose workstation answered
    the upgrade and then nothing: SIGINT ends it at once. The link is left
    to the exit, or dropped."""
    own = draft.add_link(HUNG, calm=False)
    draft.emit(f'''
links["{own.name}"] = surely_connected({own.cls}, HUNG_PORT)
disconnect_hung("{own.name}", after={draft.rng.choice([0.0, 0.05, 0.3, 1.0])})
''')
    if draft.rng.random() < 0.5:
        let_go(draft, own)


def closings_before_exit(draft):
    """Links to a workstation that never answers a close frame whose
    closing began before the exit: dropped as a function returns,
    disconnected in their own status callback, dropped in another link's
    callback, or an interrupted disconnect. The exit cuts each closing
    short: it takes a moment, as with the links the script still holds."""
    draft.emit("# Closings of links to a hung workstation that begin before the exit")
    for _ in range(draft.rng.randint(1, 3)):
        how = draft.rng.choice(["function", "own callback", "other link's callback", "interrupted disconnect"])
        number = draft.number()
        cls = draft.rng.choice(["ml.MarlekLink", "ml.MarlekLinkExc"])
        if how == "interrupted disconnect":
            interrupted_disconnect(draft)
        elif how == "function":
            draft.emit(f'''
def made_and_dropped{number}():
    link = surely_connected({cls}, HUNG_PORT)
    if {draft.rng.random() < 0.5}:
        threading.Thread(target=quietly, args=(link.get_workstation_status,), daemon=True).start()
        time.sleep(0.05)


timed("the drop of a link to a hung workstation as its function returns", made_and_dropped{number})
gc.collect()
''')
        elif how == "own callback":
            own = draft.add_link(HUNG, calm=False, cls=cls)
            draft.emit(f'''
closed{number} = threading.Event()
links["{own.name}"] = new_link({cls}, HUNG_PORT)
links["{own.name}"].set_connection_status_callback(
    lambda status: status == ml.MarlekLinkConnectionStatusEnum.CONNECTED
    and (on_link("{own.name}", "disconnect"), closed{number}.set()))
timed("connect of a link that disconnects in its own status callback", on_link, "{own.name}", "connect")
waited(closed{number}, 10)
''')
        else:
            dropped = draft.add_link(HUNG, calm=False, cls=cls)
            other = draft.add_link(PORT, calm=False)
            draft.emit(f'''
dropped{number} = threading.Event()


def drop_other{number}(status):
    if status == ml.MarlekLinkConnectionStatusEnum.CONNECTED and not dropped{number}.is_set():
        links.pop("{dropped.name}", None)
        gc.collect()
        dropped{number}.set()


links["{dropped.name}"] = surely_connected({cls}, HUNG_PORT)
links["{other.name}"] = new_link({other.cls}, PORT)
links["{other.name}"].set_connection_status_callback(drop_other{number})
on_link("{other.name}", "connect")
waited(dropped{number}, 10)
''')
            del draft.links[dropped.name]


def let_go_after_interrupted_connect(draft):
    """The workstation goes away; the link's status callback takes a while
    on DISCONNECTED; SIGINT ends a connect of the main thread that waits
    for it; a disconnect then waits for that callback to return."""
    own = draft.add_link(LEAVING, calm=False)
    number = draft.number()
    draft.emit(f'''
stuck{number}, release{number}, returned{number} = threading.Event(), threading.Event(), threading.Event()


def on_status{number}(status):
    if status == ml.MarlekLinkConnectionStatusEnum.DISCONNECTED and not stuck{number}.is_set():
        stuck{number}.set()
        waited(release{number}, 30)
        returned{number}.set()


links["{own.name}"] = new_link({own.cls}, LEAVING_PORT)
links["{own.name}"].set_connection_status_callback(on_status{number})
quietly(links["{own.name}"].connect)
connect_while_status_hangs("{own.name}", stuck{number}, after={draft.rng.choice([0.0, 0.05, 0.2])})
let_go_after_interrupted_connect("{own.name}", returned{number}, release{number},
                                 "{draft.rng.choice(["the main thread", "a plain thread"])}",
                                 release_after={draft.rng.choice([0.0, 0.2, 0.5])})
release{number}.set()
''')


def requests_at_connected(draft):
    """A request made as soon as the status callback reports CONNECTED goes
    out."""
    own = draft.add_link(PORT, calm=False)
    draft.emit(f'''
links["{own.name}"] = new_link({own.cls}, PORT)
requests_at_connected("{own.name}", rounds={draft.rng.randint(1, 10)})
''')


# Each block with its weight.
BLOCKS = [
    (new_link, 6),
    (discovery, 1),
    (handler, 6),
    (waiting_callbacks, 2),
    (churn, 2),
    (drop, 2),
    (drop_while_streaming, 2),
    (collect, 1),
    (main_thread_call, 3),
    (timer, 2),
    (sigint, 1),
    (fork, 2),
]

# The blocks of the shapes drawn only when asked for (generator.SHAPES),
# each with its weight.
SHAPE_BLOCKS = {
    "fork-exits": (fork, 3),
    "let-go-across": (let_go_across, 2),
    "drop-waiting": (drop_waiting, 1),
    "early-exit": (early_exit, 2),
    "registration-during-stream": (registration_during_stream, 1),
    "let-go-silences": (let_go_silences, 2),
    "hung-workstation": (hung_workstation, 1),
    "connect-after-hanging-status": (connect_after_hanging_status, 1),
    "job-with-hanging-handler": (job_with_hanging_handler, 1),
    "job-after-hanging-handler": (job_after_hanging_handler, 1),
    "interrupted-disconnect": (interrupted_disconnect, 1),
    "closings-before-exit": (closings_before_exit, 1),
    "let-go-after-interrupted-connect": (let_go_after_interrupted_connect, 1),
    "requests-at-connected": (requests_at_connected, 1),
}
