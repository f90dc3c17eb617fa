"""A fixed draw of the soak (tests/soak, scripts/soak.sh runs it for longer):
scripts that combine links in every state, callbacks of every shape,
threads, signals, forks and the script's end at a random moment, each run
in a child interpreter. Each must end by itself as it says it will, soon
after its last statement, its forked children too, with nothing on
standard error that it did not raise on purpose. And the checks tell each
kind of fault."""

import subprocess
import sys

import pytest

from conftest import BUILD, ROOT

sys.path.insert(0, str(ROOT / "tests"))
from soak import checks  # noqa: E402
from soak.generator import SHAPES, Script, generate  # noqa: E402

SEED = 20261212
# About 30 s on two idle cores, a minute on loaded ones.
SCRIPTS = 100
WORKERS = 2
# Generous: CI is a loaded two-core machine. An exit takes well under a
# second; the faults this catches hang, crash or take tens of seconds.
EXIT_LIMIT_S = 10
HANG_LIMIT_S = 120
# The soak's own bound of a run that is killed at every limit it has.
RUN_TIMEOUT_S = 3600
# The shapes the library passes so far; the others find faults it still has.
PASSING_SHAPES = ("fork-exits", "calls-at-fork", "let-go-across", "drop-waiting", "early-exit",
                  "registration-during-stream", "let-go-silences", "hung-workstation", "connect-after-hanging-status",
                  "job-with-hanging-handler")


def test_fixed_draw_of_soak_scripts(tmp_path):
    # A process of its own: the soak makes itself the subreaper of the
    # scripts' forked children.
    ran = subprocess.run(
        [sys.executable, "-m", "soak", "--seed", str(SEED), "--scripts", str(SCRIPTS), "--workers", str(WORKERS),
         "--build", str(BUILD), "--findings", str(tmp_path), "--exit-limit", str(EXIT_LIMIT_S),
         "--hang-limit", str(HANG_LIMIT_S), *(option for shape in PASSING_SHAPES for option in ("--shape", shape))],
        cwd=ROOT / "tests", capture_output=True, text=True, timeout=RUN_TIMEOUT_S)

    reports = [(folder / "findings.txt").read_text() + (folder / "stderr.txt").read_text()[-3000:]
               for folder in sorted(tmp_path.iterdir())]
    assert (ran.returncode, reports) == (0, []), ran.stdout + ran.stderr + "\n\n".join(reports)
    # A draw whose forked children never ran would pass unseen.
    assert f"{SCRIPTS} scripts" in ran.stdout and " 0 forks made" not in ran.stdout, ran.stdout


LIMITS = checks.Limits(exit_s=EXIT_LIMIT_S, hang_s=HANG_LIMIT_S, inherited_call_s=EXIT_LIMIT_S,
                       fork_s=HANG_LIMIT_S / 3)
# A script that raises nothing on purpose, and one that does.
PLAIN = Script(seed=1, text="", exit_code=0, stderr_tails=frozenset(), stderr_lines=frozenset())
RAISING = Script(seed=2, text="", exit_code=-2,
                 stderr_tails=frozenset({"RuntimeError: soak: a callback raises on purpose", "KeyboardInterrupt"}),
                 stderr_lines=frozenset({"event handler already set"}))
TRACEBACK = "Exception ignored in: <function f>\nTraceback (most recent call last):\n  File \"x\", line 1\n    f()\n"


def outcome(returncode=0, stdout="SOAK-END 1\n", stderr="", exit_s=0.1):
    return checks.Outcome(returncode, stdout, stderr, exit_s)


@pytest.mark.parametrize("ran, kinds", [
    (outcome(), []),
    (outcome(stderr=TRACEBACK + "RuntimeError: soak: a callback raises on purpose\n"), ["unexpected exception"]),
    (outcome(returncode=None, stdout="", exit_s=None), ["hang"]),
    (outcome(returncode=None), ["hang"]),
    (outcome(returncode=-11), ["killed by a signal"]),
    (outcome(returncode=1), ["wrong exit code"]),
    (outcome(stdout="", exit_s=None), ["ended early"]),
    (outcome(exit_s=10.5), ["slow exit"]),
    (outcome(stdout="SOAK-FORK hung\nSOAK-FORK 0\nSOAK-END 1\n"), ["forked child"]),
    (outcome(stdout="SOAK-FORK-CALL 12.500\nSOAK-FORK 0\nSOAK-END 1\n"), ["slow inherited call"]),
    (outcome(stdout="SOAK-SLOW 10.020 get_workstation_status on l1\nSOAK-END 1\n"), ["slow call"]),
    (checks.Outcome(0, "SOAK-END 1\n", "", 0.1, orphans_killed=True), ["forked child"]),
    (outcome(stderr="Fatal Python error: PyThreadState_Get\n"), ["fatal Python error"]),
    (outcome(stderr="terminate called without an active exception\n"), ["C++ terminate"]),
    (outcome(stderr="==1==ERROR: AddressSanitizer: heap-use-after-free\n"), ["sanitizer report"]),
    (outcome(stderr="event handler already set\n"), ["unexpected stderr"]),
    (outcome(stdout="SOAK-OVERTAKEN 7 callbacks started during set_event_handler on l2\nSOAK-END 1\n"),
     ["overtaken registration"]),
    (outcome(stdout="SOAK-LATE 2 rows callbacks of l4 after the exit began\nSOAK-END 1\n"),
     ["callback after let-go"]),
    (outcome(stdout="SOAK-EARLY-RETURN l3 disconnect returned while the status callback still ran\nSOAK-END 1\n"),
     ["let-go before its callback returned"]),
    (outcome(stdout="SOAK-NOT-INTERRUPTED disconnect on l2\nSOAK-END 1\n"), ["no KeyboardInterrupt"]),
    (outcome(stdout="SOAK-NOT-CONNECTED l1 a request failed\nSOAK-END 1\n"), ["request refused after CONNECTED"]),
], ids=["clean", "unplanned raise", "hang", "hang in the exit", "signal", "exit code", "ended early",
        "slow exit", "forked child hung", "slow inherited call", "slow call", "forked child outlived the script",
        "fatal error", "terminate", "sanitizer", "library line not asked for", "overtaken registration",
        "callback after let-go", "let-go before its callback returned", "no KeyboardInterrupt",
        "request refused after CONNECTED"])
def test_checks_name_each_fault(ran, kinds):
    assert [finding.kind for finding in checks.check(PLAIN, ran, LIMITS)] == kinds


def test_exit_limit_grows_by_the_scripts_allowance():
    # The exit waits for the longest callback that runs then.
    slow = Script(seed=3, text="", exit_code=0, stderr_tails=frozenset(), stderr_lines=frozenset(), exit_allowance_s=0.5)
    assert checks.check(slow, outcome(exit_s=EXIT_LIMIT_S + 0.4), LIMITS) == []
    assert [finding.kind for finding in checks.check(slow, outcome(exit_s=EXIT_LIMIT_S + 0.6), LIMITS)] == [
        "slow exit"]


def test_checks_accept_what_the_script_asked_for():
    # The library's line may come between the lines of a traceback, or
    # within one; a callback's traceback between the main thread's lines.
    raised = TRACEBACK + "RuntimeError: soak: a callback raises on purpose\n"
    main = "Traceback (most recent call last):\n  File \"x\", line 2\n    os.kill()\nKeyboardInterrupt\n"
    stderr = (raised + "event handler already set\n"
              + raised.replace("  File", "event handler already set\n  File")
              + raised.replace("    f()", "  event handler already set  f()\n")
              + main.replace("    os.kill", raised + "    os.kill"))
    assert checks.check(RAISING, outcome(returncode=-2, stderr=stderr), LIMITS) == []
    # But only those.
    stderr += TRACEBACK + "RuntimeError: soak: the script ends by raising\n"
    assert [finding.kind for finding in checks.check(RAISING, outcome(returncode=-2, stderr=stderr), LIMITS)] == [
        "unexpected exception"]


def test_shapes_asked_for_are_drawn_as_valid_scripts():
    # Not run here (they find faults the library still has): drawn, each
    # in some scripts of a short run, and each script valid Python.
    texts = [generate(seed, True, frozenset(SHAPES)).text for seed in range(60)]
    for text in texts:
        compile(text, "soak script", "exec")
    drawn = lambda text: text.split("# --- the drawn blocks ---")[1]
    marks = {"fork-exits": 'ending="sys.exit"', "calls-at-fork": "start_calls_in_flight(",
             "let-go-across": "if waited(calling", "drop-waiting": "streaming_then_dropped", "early-exit": "early_exit_calls.append",
             "registration-during-stream": "register_while_streaming(", "let-go-silences": "let_go_while_slow(",
             "hung-workstation": "HUNG_PORT)", "connect-after-hanging-status": "connect_while_status_hangs(",
             "job-with-hanging-handler": "job_while_handler_hangs(",
             "job-after-hanging-handler": "# A job's call while", "interrupted-disconnect": "disconnect_hung(",
             "closings-before-exit": "# Closings of links", "let-go-after-interrupted-connect": "let_go_after_interrupted_connect(",
             "requests-at-connected": "requests_at_connected("}
    assert {shape for shape, mark in marks.items() if any(mark in drawn(text) for text in texts)} == set(SHAPES)
    # Without them, none is drawn.
    assert not [mark for seed in range(60) for mark in marks.values() if mark in drawn(generate(seed).text)]
