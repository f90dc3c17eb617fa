"""The marlek_link module of this checkout and of other builds side by side:
each runs in a worker process of the interpreter it is installed for, which
the benchmark drives round by round, so that the load of a shared machine
falls on every build alike. Another build is named on the command line, or
in MARLEK_BENCH_AGAINST (space-separated), as NAME=PYTHON, the interpreter
of its venv; for instance, a commit built in a worktree of its own with its
own scripts/bench.sh:

    --against b7d7f1b=/tmp/base-b7d7f1b/.venv/bin/python

A worker is the benchmark's own script, run with --worker; it answers each
command, one JSON line, with one JSON line.
"""

import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.append(str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "python"))
from support.device_nodes import make_null_device  # noqa: E402 (found through the path above)

THIS_BUILD = "this checkout"


def add_against_option(parser):
    parser.add_argument("--against", action="append", metavar="NAME=PYTHON",
                        default=os.environ.get("MARLEK_BENCH_AGAINST", "").split(),
                        help="another build's interpreter, to compare with (repeatable)")
    parser.add_argument("--worker", action="store_true", help="internal: serve commands on stdin")


def builds(options):
    """(name, interpreter) of this checkout's build and of each other one."""
    found = [(THIS_BUILD, sys.executable)]
    for against in options.against:
        name, separator, python = against.partition("=")
        if not separator or not name or not python:
            raise SystemExit(f"--against {against!r}: expected NAME=PYTHON")
        found.append((name, python))
    return found


class Worker:
    """A worker process of one build, started with the script's own
    arguments and --worker."""

    def __init__(self, name, python, script, *arguments):
        self.name = name
        self.process = subprocess.Popen([python, script, "--worker", *map(str, arguments)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, command, **parameters):
        self.process.stdin.write(json.dumps({"command": command, **parameters}) + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise RuntimeError(f"the worker of {self.name} ended (code {self.process.wait()})")
        return json.loads(answer)

    def close(self):
        self.process.stdin.close()
        if self.process.wait(120) != 0:
            raise RuntimeError(f"the worker of {self.name} ended with code {self.process.returncode}")
        self.process.stdout.close()


def timed_calls(calls, call, prepare=None):
    """The latency of each call in nanoseconds, and the CPU time of the
    process over the calls in seconds. prepare, when given, runs before each
    call, left out of both."""
    latencies = []
    if prepare is None:
        cpu = time.process_time()
        for _ in range(calls):
            start = time.perf_counter_ns()
            call()
            latencies.append(time.perf_counter_ns() - start)
        return latencies, time.process_time() - cpu
    cpu = 0.0
    for _ in range(calls):
        prepare()
        cpu_start = time.process_time()
        start = time.perf_counter_ns()
        call()
        latencies.append(time.perf_counter_ns() - start)
        cpu += time.process_time() - cpu_start
    return latencies, cpu


def timed_handler(call, prepare=None):
    """A worker's handler of one case: the given number of calls, answered
    with the latency of each and the CPU time per call (see timed_calls)."""
    def handle(calls):
        durations, cpu = timed_calls(calls, call, prepare)
        return {"durations": durations, "cpu": cpu / calls}
    return handle


class TimedSamples:
    """One build's figures for one case of timed_handler, in milliseconds
    per call."""

    def __init__(self):
        self.durations = []
        self.cpu = []

    def add(self, answer, calls):
        del calls  # each latency comes on its own
        self.durations.extend(nanoseconds / 1e6 for nanoseconds in answer["durations"])
        self.cpu.append(answer["cpu"] * 1e3)

    def median(self):
        return statistics.median(self.durations)

    def cpu_median(self):
        return statistics.median(self.cpu)

    def line(self, label):
        return (f"  {label:38} median {self.median():8.1f}  min {min(self.durations):8.1f}"
                f"  max {max(self.durations):8.1f}  cpu {self.cpu_median():8.1f}")


DEVICE_CASE = "into a null device"
FILE_CASES = ("replacing a file", "a new file", DEVICE_CASE)


def file_cases():
    """The cases of FILE_CASES that this machine can run. The device case
    writes into a node of the null device that the worker makes in its own
    folder, never into the machine's /dev/null: an older build given with
    --against saves by replacing the target, and run as root it would put a
    regular file in place of /dev/null. Where no such node can be made, the
    case is left out, and said so."""
    with tempfile.TemporaryDirectory(prefix="marlek-bench-device-") as folder:
        refusal = make_null_device(os.path.join(folder, "null"))
    if refusal is None:
        return FILE_CASES
    print(f"{DEVICE_CASE}: skipped, {refusal}")
    return tuple(case for case in FILE_CASES if case != DEVICE_CASE)


def serve_file_cases(prefix, suffix, write):
    """The worker's side of a benchmark that writes files: write(path) into
    a file it replaces, into a new file (the one before removed outside the
    timing) and into a node of the null device (see file_cases), in a folder
    of its own that goes at the end."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    kept = folder / f"kept{suffix}"
    fresh = folder / f"fresh{suffix}"
    device = folder / "null"

    def timed(path, before=None):
        return timed_handler(lambda: write(path), before)

    handlers = {FILE_CASES[0]: timed(kept), FILE_CASES[1]: timed(fresh, lambda: fresh.unlink(missing_ok=True))}
    # Where it cannot be made, file_cases() has left the case out.
    if make_null_device(device) is None:
        handlers[DEVICE_CASE] = timed(device)
    serve(handlers)
    for path in (kept, fresh, device):
        path.unlink(missing_ok=True)
    folder.rmdir()


def serve(handlers):
    """The worker's side: runs each command with its parameters until the
    driver closes standard input."""
    for line in sys.stdin:
        request = json.loads(line)
        answer = handlers[request.pop("command")](**request)
        print(json.dumps(answer), flush=True)


def sample_rounds(workers, cases, calls, rounds, samples):
    """Every build's samples of every case: a batch of calls[case] calls on
    each worker to warm up, then the batches round by round, each build in
    turn within a round. samples() makes the samples of one build and case,
    which add(answer, calls) fills. The workers are closed at the end."""
    collected = {(worker.name, case): samples() for worker in workers for case in cases}
    for worker in workers:
        for case in cases:
            worker.ask(case, calls=calls[case])
    for _ in range(rounds):
        for worker in workers:
            for case in cases:
                collected[worker.name, case].add(worker.ask(case, calls=calls[case]), calls[case])
    for worker in workers:
        worker.close()
    return collected


def print_samples(workers, cases, samples):
    """Every build's line for each case, then the ratios (print_build_ratios)."""
    for worker in workers:
        for case in cases:
            print(samples[worker.name, case].line(f"{worker.name}, {case}"))
    print_build_ratios(workers, cases, samples)


def print_build_ratios(workers, cases, samples):
    """This checkout's median over each other build's, case by case."""
    for worker in workers[1:]:
        for case in cases:
            ours, theirs = samples[THIS_BUILD, case], samples[worker.name, case]
            line = f"  ratio {THIS_BUILD}/{worker.name}, {case} (medians): {ours.median() / theirs.median():.3f}"
            if isinstance(ours, TimedSamples):
                line += f", CPU time {ours.cpu_median() / theirs.cpu_median():.3f}"
            print(line)
