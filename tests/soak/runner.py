"""Runs drawn scripts, each in a child interpreter with a hard time limit,
on parallel workers that each own their peers; keeps the figures and
saves every failing script with what it showed."""

import collections
import ctypes
import dataclasses
import os
import pathlib
import signal
import subprocess
import tempfile
import threading
import time

from . import checks
from .generator import generate
from .peers import Peers

# A worker's peers start afresh after this many scripts: the fake
# workstation keeps every message of every connection.
SCRIPTS_PER_PEERS = 200
PEERS_LIFETIME_S = 4 * 3600
PR_SET_CHILD_SUBREAPER = 36


@dataclasses.dataclass(frozen=True)
class Settings:
    python: str
    # Where _marlek_testing is (the C++ build's tests/python) and the fake
    # workstation.
    build: pathlib.Path
    workers: int
    limits: checks.Limits
    findings: pathlib.Path
    # Added to the children's environment (a sanitizer's settings).
    environment: dict = dataclasses.field(default_factory=dict)
    # Put in front of the module search path (a sanitizer's build of the
    # module).
    python_path: tuple = ()
    # Scripts that fork (not where a sanitizer's runtime cannot fork).
    forks: bool = True
    # The shapes drawn beyond the plain ones (generator.SHAPES).
    shapes: frozenset = frozenset()


@dataclasses.dataclass
class Figures:
    scripts: int = 0
    forks: int = 0
    failures: collections.Counter = dataclasses.field(default_factory=collections.Counter)
    slowest_exit_s: float = 0.0
    slowest_exit_seed: int | None = None
    # The folders of the failing scripts.
    saved: list = dataclasses.field(default_factory=list)


def script_seed(seed, index):
    """The seed of a run's index-th script, which --script-seed replays."""
    return seed * 1_000_000 + index


def run_script(script, peers, settings):
    environment = dict(os.environ, **settings.environment)
    environment["PYTHONPATH"] = os.pathsep.join(
        [*settings.python_path, str(settings.build / "tests" / "python"), os.environ.get("PYTHONPATH", "")])
    with tempfile.NamedTemporaryFile("w", prefix=f"soak-{script.seed}-", suffix=".py") as file:
        file.write(script.text)
        file.flush()
        # A session of its own: its forked children go with it when killed.
        child = subprocess.Popen(
            [settings.python, file.name, *peers.arguments(), str(settings.limits.fork_s),
             str(settings.limits.call_s)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment, start_new_session=True)
        try:
            stdout, stderr = child.communicate(timeout=settings.limits.hang_s)
            ended = time.time()
            returncode = child.returncode
        except subprocess.TimeoutExpired:
            # Python's stacks of every thread, for the report.
            os.killpg(child.pid, signal.SIGUSR2)
            time.sleep(1)
            os.killpg(child.pid, signal.SIGKILL)
            stdout, stderr = child.communicate()
            ended, returncode = None, None
    orphans_killed = wait_for_orphans(child.pid, settings.limits.fork_s)
    marker = next((line.split()[1] for line in stdout.splitlines() if line.startswith("SOAK-END ")), None)
    exit_s = ended - float(marker) if marker is not None and ended is not None else None
    return checks.Outcome(returncode, stdout, stderr, exit_s, orphans_killed)


def wait_for_orphans(session, limit_s):
    """Waits for the forked children that outlived the script (a daemon
    thread that waited for one stops at the exit), which the runner
    inherits as their subreaper; kills them after the limit. Whether it
    had to."""
    deadline = time.monotonic() + limit_s
    killed = False
    while True:
        try:
            ended = os.waitid(os.P_PGID, session, os.WEXITED | os.WNOHANG)
        except ChildProcessError:
            return killed
        if ended is None:
            if time.monotonic() > deadline and not killed:
                # Their stacks first, for the report.
                os.killpg(session, signal.SIGUSR2)
                time.sleep(0.5)
                os.killpg(session, signal.SIGKILL)
                killed = True
            time.sleep(0.05)


def save(script, outcome, findings, settings):
    folder = settings.findings / f"seed-{script.seed}"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "script.py").write_text(script.text)
    (folder / "stdout.txt").write_text(outcome.stdout)
    (folder / "stderr.txt").write_text(outcome.stderr)
    replay = (f"python -m soak --script-seed {script.seed}" + ("" if settings.forks else " --no-forks")
              + "".join(f" --shape {shape}" for shape in sorted(settings.shapes)))
    lines = [f"seed {script.seed}: replay with {replay}",
             f"exit code {outcome.returncode} (expected {script.exit_code}), exit took {outcome.exit_s} s"]
    lines += [f"{finding.kind}: {finding.detail}" for finding in findings]
    (folder / "findings.txt").write_text("\n".join(lines) + "\n")
    return folder


class Soak:
    """Scripts by seed from a shared counter, until the count or the
    deadline is reached."""

    def __init__(self, settings, seeds, deadline=None):
        self.settings = settings
        self.seeds = iter(seeds)
        self.deadline = deadline
        self.lock = threading.Lock()
        self.figures = Figures()

    def next_seed(self):
        with self.lock:
            if self.deadline is not None and time.monotonic() > self.deadline:
                return None
            return next(self.seeds, None)

    def record(self, script, outcome):
        findings = checks.check(script, outcome, self.settings.limits)
        with self.lock:
            figures = self.figures
            figures.scripts += 1
            figures.forks += checks.forks_made(outcome)
            if outcome.exit_s is not None and outcome.exit_s > figures.slowest_exit_s:
                figures.slowest_exit_s, figures.slowest_exit_seed = outcome.exit_s, script.seed
            figures.failures.update(finding.kind for finding in findings)
            if findings:
                figures.saved.append(save(script, outcome, findings, self.settings))

    def work(self):
        peers = None
        try:
            ran = 0
            while (seed := self.next_seed()) is not None:
                if peers is None or ran % SCRIPTS_PER_PEERS == 0:
                    if peers is not None:
                        peers.stop()
                    peers = Peers(self.settings.build / "tests" / "fake_workstation" / "server" /
                                  "marlek_fake_workstation_server", PEERS_LIFETIME_S)
                script = generate(seed, self.settings.forks, self.settings.shapes)
                self.record(script, run_script(script, peers, self.settings))
                ran += 1
        finally:
            if peers is not None:
                peers.stop()

    def run(self):
        # Forked children whose parent ended become the runner's children,
        # in their script's process group.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        workers = [threading.Thread(target=self.work) for _ in range(self.settings.workers)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        return self.figures
