"""Draws a script from the building blocks: a seeded random number of them
in random order, then the script's end. The script comes with what its run
may show: its exit code, and the tracebacks it raises on purpose."""

import dataclasses
import pathlib
import random

from .blocks import BLOCKS, SHAPE_BLOCKS
from .draft import Draft

PRELUDE = (pathlib.Path(__file__).with_name("prelude.py")).read_text()

# How a script ends: its last statement, the exit code it ends with, and the
# last line of the traceback that it prints, if any.
ENDINGS = {
    "runs out": ("", 0, None),
    "sys.exit": ("sys.exit(3)", 3, None),
    "raises": ('raise RuntimeError("soak: the script ends by raising")', 1,
               "RuntimeError: soak: the script ends by raising"),
    # Python ends on an uncaught KeyboardInterrupt by SIGINT, with SIGINT's
    # default action, as a shell expects of a program stopped by Ctrl-C.
    # Raised in the main thread: sent to the process, the signal may be taken
    # by another thread, and the interpreter then sees it only after the
    # script's last statement, in its own shutdown, which ignores it.
    "SIGINT": ("signal.raise_signal(signal.SIGINT)", -2, "KeyboardInterrupt"),
}


# Shapes drawn only when asked for (python -m soak --shape), so that the
# draw of a seed without them stays what it was:
#   fork-exits: a child forked by the main thread also ends by sys.exit or by
#     an uncaught exception, through the interpreter's exit;
#   calls-at-fork: threads that keep an id without limit, a discovery, a
#     request and a job in flight, at every fork and at the exit;
#   let-go-across: a callback lets go of another link whose callbacks make
#     requests on the first;
#   drop-waiting: streaming links dropped as a function returns, while their
#     callbacks wait in a job that never ends;
#   early-exit: exit functions registered before the module's import that
#     call links on new threads;
#   registration-during-stream: registrations from the main thread and a
#     plain thread while a link's slow rows callbacks run back to back;
#   let-go-silences: a disconnect or a drop while a slow rows callback runs
#     and rows wait, or the exit with several such links;
#   hung-workstation: links to a workstation that answers the upgrade and
#     then nothing, left to the exit;
#   connect-after-hanging-status: SIGINT in a connect of the main thread
#     while the status callback of the link's previous session does not
#     return;
#   job-with-hanging-handler: SIGINT in a do_job of the main thread, or a
#     cancel from another thread, while its rows handler does not return;
#   job-after-hanging-handler: the same, then do_job or
#     wait_for_job_to_finish again while that handler still runs, ended by
#     SIGINT or a cancel too;
#   interrupted-disconnect: SIGINT in a disconnect of the main thread whose
#     workstation never answers the close frame;
#   closings-before-exit: links to such a workstation whose closing began
#     before the exit (dropped as a function returns, disconnected in their
#     own callback, dropped in another link's callback, an interrupted
#     disconnect), which the exit cuts short;
#   let-go-after-interrupted-connect: a disconnect after SIGINT ended a
#     connect while the replaced session's status callback ran waits for
#     that callback;
#   requests-at-connected: a request made as soon as the status callback
#     reports CONNECTED goes out.
SHAPES = ("fork-exits", "calls-at-fork", "let-go-across", "drop-waiting", "early-exit",
          "registration-during-stream", "let-go-silences", "hung-workstation", "connect-after-hanging-status",
          "job-with-hanging-handler", "job-after-hanging-handler", "interrupted-disconnect", "closings-before-exit",
          "let-go-after-interrupted-connect", "requests-at-connected")


@dataclasses.dataclass(frozen=True)
class Script:
    seed: int
    text: str
    exit_code: int
    # Last lines of the tracebacks the script may print, and the lines the
    # library may write; any other output on standard error is a fault.
    stderr_tails: frozenset
    stderr_lines: frozenset
    # What its exit may take beyond the usual limit.
    exit_allowance_s: float = 0.0


def generate(seed, forks=True, shapes=frozenset()):
    """The script of the seed; without forks where the process cannot fork
    safely (a sanitizer's runtime); with the shapes asked for."""
    rng = random.Random(seed)
    draft = Draft(rng, forks, shapes)
    if shapes:
        draft.emit("watch_timed_calls()")
    if "calls-at-fork" in shapes:
        draft.emit(f"start_calls_in_flight({rng.sample(['id', 'discovery', 'request', 'job'], rng.randint(1, 4))})")
    functions, weights = zip(*(BLOCKS + [SHAPE_BLOCKS[shape] for shape in SHAPES if shape in SHAPE_BLOCKS
                                         and shape in shapes]))
    for block in rng.choices(functions, weights, k=rng.randint(3, 12)):
        block(draft)
    ending, exit_code, tail = ENDINGS[rng.choice(list(ENDINGS))]
    if draft.plain_threads:
        draft.emit("stop_plain_threads()")
    if draft.timer:
        # CPython's finalization puts SIGALRM's default action back: a
        # timer still running then ends the process.
        draft.emit("signal.setitimer(signal.ITIMER_REAL, 0)")
    if rng.random() < 0.5:
        draft.emit(f"time.sleep({rng.choice([0.01, 0.1, 0.3])})")
    draft.emit("end_marker()")
    if ending:
        draft.emit(ending)
    tails = draft.tails | ({tail} if tail else set())
    text = PRELUDE + f"# seed {seed}\n" + "\n".join(draft.lines) + "\n"
    return Script(seed, text, exit_code, frozenset(tails), frozenset(draft.stderr_lines), draft.exit_allowance_s)
