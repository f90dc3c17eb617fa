# The start of every soak script (the generator copies this text in front of
# the drawn blocks; it is never imported). argv: the ports of a fake
# workstation, of one whose jobs never end, of a peer that takes TCP
# connections and never answers, of the discovery responder, of a peer that
# answers the upgrade and nothing after, of one that closes the connection
# once upgraded; the bound of a forked child and of a call that is answered
# at once, in seconds. A script reports on standard output with lines that
# begin with "SOAK-".
import atexit, datetime, gc, itertools, os, signal, sys, threading, time, traceback, warnings, weakref
import faulthandler

# The runner asks for the stacks of a script that hangs before it kills it.
faulthandler.register(signal.SIGUSR2, all_threads=True)

# Scripts fork while the library's threads run, on purpose.
warnings.filterwarnings("ignore", r"This process .* is multi-threaded", DeprecationWarning)
# What formatting a traceback imports on first use: a child forked while a
# callback's thread imports one of them would wait for that module's import
# lock for good, a lock no thread of the child holds (the interpreter's own
# hazard of forking with threads, whatever the library does).
import ast, tokenize, unicodedata
# The runner starts each script with SIGINT at its default, as a shell
# started from a terminal does, whatever the runner itself inherited:
# ignored, no Ctrl-C block of the script would test anything.
assert signal.getsignal(signal.SIGINT) is signal.default_int_handler, signal.getsignal(signal.SIGINT)

# Exit functions that the drawn blocks add, registered before the module's
# import: they run after the module's exit hook.
early_exit_calls = []


@atexit.register
def early_exit():
    for call in early_exit_calls:
        call()


import marlek_link as ml
import _marlek_testing as testing


# A callback's traceback in one write: callbacks on several threads raise at
# once, and a daemon thread stops wherever the exit meets it, so tracebacks
# written line by line come interleaved or cut off. (Python's own hook for
# the main thread stays: one that reads the script's lines makes an uncaught
# KeyboardInterrupt end the process with exit code 1 instead of by SIGINT.)
sys.unraisablehook = lambda unraisable: os.write(2, (
    f"{unraisable.err_msg or 'Exception ignored in'}: {unraisable.object!r}\n"
    + "".join(traceback.format_exception(unraisable.exc_type, unraisable.exc_value, unraisable.exc_traceback))
).encode(errors="backslashreplace"))

HOST = "127.0.0.1"
PORT, ENDLESS_PORT, SILENT_PORT, UDP_PORT, HUNG_PORT, LEAVING_PORT = sys.argv[1:7]
FORK_BOUND_S = float(sys.argv[7])
CALL_BOUND_S = float(sys.argv[8])
Handler = ml.MarlekLinkEventHandler
# Long enough that no answer of a loaded machine comes too late; the calls
# that must end sooner say so themselves.
REQUEST_TIMEOUT = datetime.timedelta(seconds=10)
BRIEF = datetime.timedelta(milliseconds=300)

# The script's links by name: dropping a link is taking it out of here.
# Threads and callbacks look a link up at each use, so a dropped one is let
# go of once the call that holds it returns.
links = {}
# Ends the loops of the plain (joined) threads before the script ends.
stop = threading.Event()
plain_threads = []


def quietly(call, *args, **kwargs):
    # A raising link fails by exception where the other returns an error;
    # the soak asks only that calls return.
    try:
        return call(*args, **kwargs)
    except ml.MarlekLinkException:
        return None


def new_link(cls, port):
    link = cls(HOST, port)
    link.set_request_timeout(REQUEST_TIMEOUT)
    return link


def connected(cls, port):
    link = new_link(cls, port)
    quietly(link.connect)
    return link


def surely_connected(cls, port):
    """A connected link, for a block that checks what a connected link
    does: a connect that fails is the script's fault then."""
    link = new_link(cls, port)
    error = link.connect()
    assert not error, error
    return link


def on_link(name, method, *args, **kwargs):
    link = links.get(name)
    if link is not None:
        return quietly(getattr(link, method), *args, **kwargs)


def run_job(link):
    if not link.is_connected():
        quietly(link.connect)
    quietly(link.do_job, testing.cv_job())


CALLS = {
    "connect": lambda link: quietly(link.connect),
    "do_job": run_job,
    "id": lambda link: link.id(),
    "id_briefly": lambda link: link.id(BRIEF),
    "status": lambda link: quietly(link.get_workstation_status),
}


# The timed calls under way: what each is, and when it began.
timed_calls = {}


def watch_timed_calls():
    """A thread that ends the script with its stacks once a timed call has
    not returned long after its bound. Started with the script: one started
    later may never run once the interpreter is finalizing."""
    def watch():
        while True:
            time.sleep(0.1)
            for what, began in list(timed_calls.values()):
                if time.monotonic() - began > 3 * CALL_BOUND_S:
                    report("SOAK-SLOW", f"{time.monotonic() - began:.3f}", what, "never returned")
                    faulthandler.dump_traceback(all_threads=True)
                    os._exit(70)

    threading.Thread(target=watch, daemon=True).start()


def timed(what, call, *args):
    """A call whose answer comes at once: reports when it came late, and
    ends the script when it does not come at all."""
    key = object()
    began = time.monotonic()
    timed_calls[key] = (what, began)
    try:
        return call(*args)
    finally:
        del timed_calls[key]
        if (took := time.monotonic() - began) > CALL_BOUND_S:
            report("SOAK-SLOW", f"{took:.3f}", what)


def waited(event, seconds):
    """Whether the event came within the seconds; a callback gives up at the
    exit, which it must not hold up."""
    deadline = time.monotonic() + seconds
    while not event.wait(0.01):
        if exiting or time.monotonic() > deadline:
            return False
    return True


def call_in_flight(kind):
    """Makes the call again and again on a link of its own; most of the
    time one is in flight."""
    port = {"id": SILENT_PORT, "job": ENDLESS_PORT}.get(kind, PORT)
    link = new_link(ml.MarlekLink, port)
    while True:
        if kind == "id":
            # No limit: the host never answers "/id".
            quietly(link.id)
        elif kind == "discovery":
            testing.loopback_discovery(60_000, 9).discover()
        elif kind == "job":
            run_job(link)
        else:
            if not link.is_connected():
                quietly(link.connect)
            quietly(link.get_workstation_status)
        # Calls fail at once once the exit has begun: no busy loop.
        time.sleep(0.02)


def start_calls_in_flight(kinds):
    for kind in kinds:
        threading.Thread(target=call_in_flight, args=(kind,), daemon=True).start()


def keep_calling(name, call, daemon):
    """A thread that makes the call on the link again and again, until the
    link is dropped (or, for a plain thread, the script stops it)."""
    def loop():
        while daemon or not stop.is_set():
            link = links.get(name)
            if link is None:
                return
            CALLS[call](link)
            del link
            # Calls on a link that is down fail at once: no busy loop.
            time.sleep(0.02)

    thread = threading.Thread(target=loop, daemon=daemon)
    if not daemon:
        # A cancel ends its wait at the end; held weakly, so that the
        # script can still let go of the link.
        plain_threads.append((thread, weakref.WeakMethod(links[name].cancel_pending_operations)))
    thread.start()


def keep_discovering(daemon, milliseconds, port):
    def loop():
        while daemon or not stop.is_set():
            testing.loopback_discovery(milliseconds, port).discover()

    thread = threading.Thread(target=loop, daemon=daemon)
    if not daemon:
        plain_threads.append((thread, None))
    thread.start()


def stop_plain_threads():
    stop.set()
    for thread, cancel in plain_threads:
        while thread.is_alive():
            if cancel is not None and (method := cancel()) is not None:
                method()
                del method
            thread.join(0.05)


def start_streaming(name):
    """Starts a job whose rows go on streaming after do_job has returned:
    the header cancels the wait. A watchdog cancels it too, should the
    header never come."""
    link = links[name]
    cancel = weakref.WeakMethod(link.cancel_pending_operations)

    def cancel_wait(*_):
        if (method := cancel()) is not None:
            method()

    header = Handler.make_live_data_header_event_handler(cancel_wait)
    link.set_event_handler(header)
    returned = threading.Event()
    threading.Thread(target=lambda: returned.wait(5) or cancel_wait(), daemon=True).start()
    run_job(link)
    returned.set()
    link.clear_event_handler(header)


def churn(name, handler, threads, rounds, daemon):
    """Threads that set, clear and set again the one handler at once."""
    def loop():
        for _ in range(rounds):
            link = links.get(name)
            if link is None:
                return
            link.set_event_handler(handler)
            link.clear_event_handler(handler)
            link.set_event_handler(handler)
            del link

    started = [threading.Thread(target=loop, daemon=daemon) for _ in range(threads)]
    for thread in started:
        thread.start()
    if not daemon:
        for thread in started:
            thread.join()


# How long a script waits for a KeyboardInterrupt of a SIGINT sent to its
# main thread before it says that none came.
INTERRUPT_BOUND_S = 10


def await_interrupt(what):
    """Once the call returned without a KeyboardInterrupt: the one of the
    SIGINT on its way, which a script that ignores SIGINT never gets."""
    deadline = time.monotonic() + INTERRUPT_BOUND_S
    while time.monotonic() < deadline:
        time.sleep(0.05)
    report("SOAK-NOT-INTERRUPTED", what)


def interrupted(call, after, what="a call"):
    """SIGINT to the main thread while it waits in the call (or, should the
    call return first, while it sleeps): the KeyboardInterrupt is caught."""
    try:
        # Inside the try: with no delay, the signal may come at once.
        threading.Timer(after, signal.pthread_kill, (threading.main_thread().ident, signal.SIGINT)).start()
        call()
        await_interrupt(what)
    except KeyboardInterrupt:
        report("SOAK-INTERRUPTED")


# The starts and ends of the slow callbacks and the beginnings of let-gos, in
# one order: which came first is which has the lower number.
order = itertools.count()
# Where the exit began in that order; None before.
exit_order = None
# A registration waits for the callback that runs, and maybe for one more
# that was on its way in; callbacks that start beyond these overtook it.
OVERTAKEN_AT_MOST = 3


class SlowRows:
    """The rows callback of a streaming link, taking its time so that rows
    queue up behind it; it notes each call's start and end in `order`.
    It knows the link by name only, so the script's let-go of the link is
    the link's last one."""

    def __init__(self, name, seconds):
        self.name = name
        self.seconds = seconds
        # [start, end] of each call, oldest first; end None while it runs.
        self.calls = []
        self.running = threading.Event()
        # Notified as a call starts and as it ends.
        self.changed = threading.Condition()
        self.late_reported = False
        self.handler = Handler.make_live_data_rows_event_handler(self.on_rows)

    def on_rows(self, rows):
        with self.changed:
            call = [next(order), None]
            self.calls.append(call)
            self.changed.notify_all()
        self.running.set()
        if exit_order is not None and not self.late_reported and (late := self.started_after(exit_order)):
            self.late_reported = True
            report("SOAK-LATE", late, f"rows callbacks of {self.name} after the exit began")
        time.sleep(self.seconds)
        with self.changed:
            call[1] = next(order)
            self.changed.notify_all()

    def started_after(self, began):
        """How many calls started after a let-go began. The link's callbacks
        run one at a time: with none running then, one may have been on its
        way in, its start not noted yet, and is not counted."""
        running = any(start < began and (end is None or end > began) for start, end in self.calls)
        return max(0, sum(start > began for start, _ in self.calls) - (0 if running else 1))


def register_while_streaming(name, slow, rounds, on_plain_thread):
    """Sets and clears a handler of a link whose slow callbacks run back to
    back, on the main thread and maybe on a plain thread at once: each
    registration waits for the callback that runs, not for the queue."""
    def register(where):
        spare = Handler.make_live_data_rows_event_handler(lambda rows: None)
        for _ in range(rounds):
            for method in ("set_event_handler", "clear_event_handler"):
                before = len(slow.calls)
                timed(f"{method} on {name} from {where} while its callbacks take {slow.seconds} s",
                      on_link, name, method, spare)
                if (overtaken := len(slow.calls) - before) > OVERTAKEN_AT_MOST:
                    report("SOAK-OVERTAKEN", overtaken, f"callbacks started during {method} on {name} from {where}")

    if not waited(slow.running, 10):
        return
    others = [threading.Thread(target=register, args=("a plain thread",))] if on_plain_thread else []
    for thread in others:
        thread.start()
    register("the main thread")
    for thread in others:
        thread.join()
    # The queue drains at once from here on.
    slow.seconds = 0


def let_go_while_slow(name, slow, how):
    """Lets go of a link (disconnect, or drop: the script's reference is
    its last) while its slow callback runs and rows wait: no callback of
    the link starts from the let-go's beginning on."""
    if not waited(slow.running, 10):
        return
    began = next(order)
    if how == "disconnect":
        on_link(name, "disconnect")
    elif weakref.ref(links.pop(name))() is not None:
        # Someone else still holds it: not let go of yet.
        return
    # The let-go may return before the running call does. A call that
    # starts late starts as soon as the one before has returned: the wait
    # for it is only as long as the machine may take to start it.
    with slow.changed:
        slow.changed.wait_for(lambda: all(end is not None for _, end in slow.calls), 10)
        slow.changed.wait_for(lambda: slow.started_after(began), 1)
    if late := slow.started_after(began):
        report("SOAK-LATE", late, f"rows callbacks of {name} after its {how} began")


def interrupt_when(event, after=0.0):
    """SIGINT to the main thread once the event has come (or after a
    while), and the seconds after it."""
    def interrupt():
        waited(event, 15)
        time.sleep(after)
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    threading.Thread(target=interrupt, daemon=True).start()


def job_while_handler_hangs(name, handler_runs, how, method="do_job", job=None, after=0.0):
    """do_job (or wait_for_job_to_finish) on the main thread while the
    link's rows handler does not return, maybe a handler of a job before:
    SIGINT to the main thread, or a cancel from a plain thread, the seconds
    after the handler began (or after the call began, for a handler that
    runs already), ends it at once, and the cancel returns at once."""
    job = job or testing.cv_job()
    what = f"{method} on {name} while its rows handler does not return"
    if how == "SIGINT":
        try:
            interrupt_when(handler_runs, after)
            timed(f"{what}, until SIGINT", on_link, name, method, job)
            await_interrupt(what)
        except KeyboardInterrupt:
            report("SOAK-INTERRUPTED")
        return
    returned = threading.Event()

    def cancel():
        if not waited(handler_runs, 15):
            return
        time.sleep(after)
        # Again until the call has returned: one made before the call began
        # its wait has nothing to end.
        while not returned.is_set():
            timed(f"cancel_pending_operations on {name} while its rows handler does not return",
                  on_link, name, "cancel_pending_operations")
            returned.wait(0.1)

    thread = threading.Thread(target=cancel)
    thread.start()
    try:
        timed(f"{what}, until cancelled", on_link, name, method, job)
    finally:
        returned.set()
        thread.join()


def connect_while_status_hangs(name, stuck, after):
    """connect on the main thread while the link's status callback of the
    previous session does not return: SIGINT ends it at once."""
    if waited(stuck, 15):
        what = f"connect on {name} while its status callback does not return, until SIGINT"
        timed(what, interrupted, lambda: on_link(name, "connect"), after, what)


def let_go_after_interrupted_connect(name, returned, release, how, release_after):
    """Once SIGINT ended a connect while the replaced session's status
    callback ran: the callback is let go of after a moment, and a let-go of
    the link (disconnect on this or a plain thread) waits for it to have
    returned."""
    threading.Timer(release_after, release.set).start()

    def let_go():
        on_link(name, "disconnect")
        if not returned.is_set():
            report("SOAK-EARLY-RETURN", name, f"disconnect on {how} returned while the status callback"
                   " of the session that an interrupted connect replaced still ran")

    if how == "the main thread":
        timed(f"disconnect on {name} while the replaced session's status callback runs", let_go)
        return
    thread = threading.Thread(target=let_go)
    thread.start()
    thread.join()


def disconnect_hung(name, after):
    """disconnect on the main thread of a link whose workstation never
    answers the close frame: SIGINT ends it at once."""
    what = f"disconnect on {name} whose workstation never answers the close frame, until SIGINT"
    timed(what, interrupted, lambda: on_link(name, "disconnect"), after, what)


def requests_at_connected(name, rounds):
    """Connects the link again and again; a thread waiting for the status
    callback's CONNECTED makes a request at once: it goes out. The link is
    disconnected once the request has its answer."""
    connected_now, answered = threading.Event(), threading.Event()

    def on_status(status):
        if status == ml.MarlekLinkConnectionStatusEnum.CONNECTED:
            connected_now.set()

    def request():
        while connected_now.wait(15) and name in links:
            connected_now.clear()
            link = links.get(name)
            if link is None:
                return
            try:
                answer = link.get_workstation_status()
            except ml.MarlekLinkException as raised:
                answer = raised.error
            # Still connected after the answer: no disconnect came between.
            if (hasattr(answer, "get_error_code_enum") and link.is_connected()
                    and answer.get_error_code_enum() is ml.ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED):
                report("SOAK-NOT-CONNECTED", name, "a request made as the status callback reported CONNECTED"
                       " failed with:", str(answer).replace("\n", " "))
            del link
            answered.set()

    thread = threading.Thread(target=request, daemon=True)
    thread.start()
    for _ in range(rounds):
        answered.clear()
        # Each time: a disconnect drops the status callback.
        on_link(name, "set_connection_status_callback", on_status)
        on_link(name, "connect")
        if on_link(name, "is_connected"):
            waited(answered, 15)
        on_link(name, "disconnect")


def report(*words):
    # One write: a daemon thread stops wherever the exit meets it, and a
    # forked child must not wait for a lock of sys.stdout that another
    # thread of its parent held.
    os.write(1, (" ".join(map(str, words)) + "\n").encode())


def or_fail(work, *args):
    """In a forked child: any exception ends it with exit code 1."""
    try:
        work(*args)
    except BaseException:
        os.write(2, traceback.format_exc().encode(errors="backslashreplace"))
        os._exit(1)


def use_own_link(job):
    own = new_link(ml.MarlekLink, PORT)
    error = own.connect()
    assert not error, error
    status = own.get_workstation_status()
    assert isinstance(status, ml.WorkstationStatus), status
    error = own.do_job(testing.cv_job()) if job else None
    assert not error, error


# How a forked child ends, and the exit code it ends with.
CHILD_ENDINGS = {"os._exit": 0, "sys.exit": 0, "raises": 1}


def in_forked_child(name, method, job, ending):
    link = links.get(name)
    began = time.monotonic()
    if link is not None:
        or_fail(quietly, CALLS.get(method, lambda link: getattr(link, method)()), link)
    report("SOAK-FORK-CALL", f"{time.monotonic() - began:.3f}")
    # Forked once the exit had begun, the child's links are shut down with
    # its parent's.
    if not exiting:
        or_fail(use_own_link, job)
    if ending == "os._exit":
        os._exit(0)
    # Through the interpreter's exit, with its exit functions, from the
    # script's main thread (only there may a child end so).
    if ending == "sys.exit":
        sys.exit(0)
    raise RuntimeError("soak: a forked child ends by raising")


def fork_and_wait(name, method, job=True, ending="os._exit"):
    """Forks; the child calls the method on an inherited link, then uses a
    link of its own, and ends as told. Reports whether the child ended with
    the exit code of its ending (0) or how else it ended, or that it
    hung."""
    pid = os.fork()
    if pid == 0:
        in_forked_child(name, method, job, ending)
    deadline = time.monotonic() + FORK_BOUND_S
    while (done := os.waitpid(pid, os.WNOHANG))[0] == 0 and time.monotonic() < deadline:
        time.sleep(0.02)
    if done[0] == 0:
        # Its stacks first, for the report.
        os.kill(pid, signal.SIGUSR2)
        time.sleep(0.5)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        report("SOAK-FORK hung")
    else:
        code = os.waitstatus_to_exitcode(done[1])
        report("SOAK-FORK", 0 if code == CHILD_ENDINGS[ending] else
               f"{'signal ' + signal.Signals(-code).name if code < 0 else code} after {ending}")


def end_marker():
    report("SOAK-END", repr(time.time()))


exiting = False


@atexit.register
def exit_begins():
    # Registered after the module's exit hook, so called before it.
    global exiting, exit_order
    exiting = True
    exit_order = next(order)

# --- the drawn blocks ---
