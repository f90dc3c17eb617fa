"""What a run of a script must show, and the faults it shows instead."""

import dataclasses
import re
import signal

# A traceback as Python prints it; first those of callbacks (by
# sys.unraisablehook, with the line that says where they came from), which
# the scripts write whole, and may come between the lines of the main
# thread's.
TRACEBACK = r"Traceback \(most recent call last\):\n(?:[ \t][^\n]*\n)*(?P<last>[^ \t\n][^\n]*)(?:\n|$)"
TRACEBACKS = [re.compile(r"Exception ignored [^\n]*\n" + TRACEBACK), re.compile(TRACEBACK)]
# What names a fault on standard error, most telling first.
STDERR_KINDS = [
    ("Sanitizer", "sanitizer report"),
    ("runtime error:", "sanitizer report"),
    ("Fatal Python error", "fatal Python error"),
    ("terminate called", "C++ terminate"),
    ("malloc", "heap corruption"),
    ("Traceback", "unexpected exception"),
]


@dataclasses.dataclass(frozen=True)
class Limits:
    # From the script's last statement to the end of its process.
    exit_s: float
    # The whole run of a script; beyond it the script is killed.
    hang_s: float
    # A forked child's call on a link it inherited.
    inherited_call_s: float
    # What a script gives its forked child before it kills it.
    fork_s: float
    # A call whose answer comes at once (the peer answers without delay).
    call_s: float = 5.0


@dataclasses.dataclass
class Outcome:
    # None: killed at the hang limit.
    returncode: int | None
    stdout: str
    stderr: str
    # From the end marker to the end of the process; None without marker.
    exit_s: float | None
    # Forked children outlived the script by more than the fork limit.
    orphans_killed: bool = False


@dataclasses.dataclass(frozen=True)
class Finding:
    kind: str
    detail: str


def unexpected_stderr(stderr, script):
    """Standard error without the tracebacks the script raises on purpose
    and the lines the library writes for what the script does."""
    # The library writes its line in two writes, the text and the line's
    # end, and threads write at once: its text may land within a line of a
    # traceback.
    for line in script.stderr_lines:
        stderr = stderr.replace(line, "")
    stderr = "".join(line for line in stderr.splitlines(keepends=True) if line.strip())
    for traceback in TRACEBACKS:
        stderr = traceback.sub(lambda match: "" if match["last"] in script.stderr_tails else match[0], stderr)
    return stderr.strip()


def exit_name(code):
    return f"signal {signal.Signals(-code).name}" if code < 0 else f"exit code {code}"


def check(script, outcome, limits):
    findings = []
    marker_seen = outcome.exit_s is not None
    if outcome.returncode is None:
        where = "in its exit" if marker_seen else "before its end"
        findings.append(Finding("hang", f"still running {where} after {limits.hang_s} s: killed"))
    elif outcome.returncode != script.exit_code:
        kind = "killed by a signal" if outcome.returncode < 0 else "wrong exit code"
        findings.append(Finding(kind, f"{exit_name(outcome.returncode)}, expected {exit_name(script.exit_code)}"))
    elif not marker_seen:
        findings.append(Finding("ended early", "the script ended without reaching its last statement"))
    exit_limit_s = limits.exit_s + script.exit_allowance_s
    if outcome.returncode is not None and marker_seen and outcome.exit_s > exit_limit_s:
        findings.append(Finding("slow exit", f"the exit took {outcome.exit_s:.2f} s (limit {exit_limit_s} s)"))
    for line in outcome.stdout.splitlines():
        words = line.split()
        if words[:1] == ["SOAK-FORK"] and words[1:] != ["0"]:
            findings.append(Finding("forked child", f"a forked child ended with: {' '.join(words[1:])}"
                                    f" (it is killed after {limits.fork_s} s)"))
        if words[:1] == ["SOAK-SLOW"]:
            findings.append(Finding("slow call", f"{' '.join(words[2:])} took {words[1]} s"
                                    f" (limit {limits.call_s} s)"))
        if words[:1] == ["SOAK-FORK-CALL"] and float(words[1]) > limits.inherited_call_s:
            findings.append(Finding("slow inherited call", f"a call on an inherited link took {words[1]} s"))
        if words[:1] == ["SOAK-OVERTAKEN"]:
            findings.append(Finding("overtaken registration", f"{words[1]} {' '.join(words[2:])}"
                                    " (it waits for the running one only)"))
        if words[:1] == ["SOAK-LATE"]:
            findings.append(Finding("callback after let-go", f"{words[1]} {' '.join(words[2:])}"))
        if words[:1] == ["SOAK-EARLY-RETURN"]:
            findings.append(Finding("let-go before its callback returned", " ".join(words[1:])))
        if words[:1] == ["SOAK-NOT-INTERRUPTED"]:
            findings.append(Finding("no KeyboardInterrupt", f"SIGINT to the main thread in {' '.join(words[1:])}"
                                    " raised nothing"))
        if words[:1] == ["SOAK-NOT-CONNECTED"]:
            findings.append(Finding("request refused after CONNECTED", " ".join(words[1:])))
    if outcome.orphans_killed:
        findings.append(Finding("forked child", f"forked children still ran {limits.fork_s} s after the script"))
    if rest := unexpected_stderr(outcome.stderr, script):
        kind = next((kind for mark, kind in STDERR_KINDS if mark in rest), "unexpected stderr")
        findings.append(Finding(kind, rest))
    return findings


def forks_made(outcome):
    return sum(line.startswith("SOAK-FORK ") for line in outcome.stdout.splitlines())
