"""A fixed draw of the soak (tests/soak, scripts/soak.sh runs it for longer):
scripts that combine links in every state, callbacks of every shape,
threads, signals, forks and the script's end at a random moment, each run
in a child interpreter. Each must end by itself as it says it will, soon
after its last statement, its forked children too, with nothing on
standard error that it did not raise on purpose. And the checks tell each
kind of fault."""

import sys

import pytest

from conftest import BUILD, ROOT

sys.path.insert(0, str(ROOT / "tests"))
from soak import checks, runner  # noqa: E402
from soak.generator import Script  # noqa: E402

SEED = 20261212
# About 30 s on two idle cores, a minute on loaded ones.
SCRIPTS = 100
WORKERS = 2
# Generous: CI is a loaded two-core machine. An exit takes well under a
# second; the faults this catches hang, crash or take tens of seconds.
LIMITS = checks.Limits(exit_s=10, hang_s=120, inherited_call_s=10, fork_s=60)


def test_fixed_draw_of_soak_scripts(tmp_path):
    settings = runner.Settings(python=sys.executable, build=BUILD, workers=WORKERS, limits=LIMITS,
                               findings=tmp_path)
    seeds = [runner.script_seed(SEED, index) for index in range(SCRIPTS)]
    figures = runner.Soak(settings, seeds).run()

    assert figures.scripts == SCRIPTS
    reports = [(folder / "findings.txt").read_text() + (folder / "stderr.txt").read_text()[-3000:]
               for folder in figures.saved]
    assert not reports, "\n\n".join(reports)
    # The draw makes forks; a soak whose forked children never ran would
    # pass unseen.
    assert figures.forks > 0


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
    (outcome(stderr="Fatal Python error: PyThreadState_Get\n"), ["fatal Python error"]),
    (outcome(stderr="terminate called without an active exception\n"), ["C++ terminate"]),
    (outcome(stderr="==1==ERROR: AddressSanitizer: heap-use-after-free\n"), ["sanitizer report"]),
    (outcome(stderr="event handler already set\n"), ["unexpected stderr"]),
], ids=["clean", "unplanned raise", "hang", "hang in the exit", "signal", "exit code", "ended early",
        "slow exit", "forked child hung", "slow inherited call", "fatal error", "terminate", "sanitizer",
        "library line not asked for"])
def test_checks_name_each_fault(ran, kinds):
    assert [finding.kind for finding in checks.check(PLAIN, ran, LIMITS)] == kinds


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
