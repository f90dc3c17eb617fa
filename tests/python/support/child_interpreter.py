"""Scripts run in a child interpreter of their own, for what only a process
shows: how it exits, its signals, its forks. The test helper module
_marlek_testing can be imported there; the script's arguments are in
sys.argv[1:]."""

import dataclasses
import os
import pathlib
import queue
import subprocess
import sys
import textwrap
import threading

# Generous: CI is a loaded two-core machine; a hang is what most of these
# tests catch.
CHILD_TIMEOUT_S = 120


@dataclasses.dataclass
class Ended:
    """A child that has ended: its exit code (negative: the signal that
    ended it), the lines of its standard output and its standard error,
    which says so when the child had to be killed."""

    returncode: int
    lines: list
    err: str


class ChildInterpreter:
    """One child interpreter running the script (dedented), with its output
    read as it comes; killed at the end of a with block should it still
    run."""

    def __init__(self, script, *args, testing):
        helpers = str(pathlib.Path(testing.__file__).parent)
        environment = dict(os.environ)
        environment["PYTHONPATH"] = os.pathsep.join(filter(None, [helpers, environment.get("PYTHONPATH")]))
        self.process = subprocess.Popen(
            [sys.executable, "-c", textwrap.dedent(script), *map(str, args)],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            env=environment,
        )
        self.lines = []
        self.unread = queue.Queue()
        self.err = []
        self.readers = [
            threading.Thread(target=self._read_output, daemon=True),
            threading.Thread(target=lambda: self.err.append(self.process.stderr.read()), daemon=True),
        ]
        for reader in self.readers:
            reader.start()

    def _read_output(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))
            self.unread.put(self.lines[-1])
        self.unread.put(None)

    def next_line(self, timeout=CHILD_TIMEOUT_S):
        """The next line of standard output; None once it has ended, or
        when none came in time."""
        try:
            return self.unread.get(timeout=timeout)
        except queue.Empty:
            return None

    def tell(self, line):
        """Writes the line to the child's standard input."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def finish(self, timeout=CHILD_TIMEOUT_S):
        """Waits for the child to end, killing it after the timeout."""
        killed = ""
        self.process.stdin.close()
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            killed = f"\n(killed: still running after {timeout} s)"
        for reader in self.readers:
            reader.join(CHILD_TIMEOUT_S)
        self.process.stdout.close()
        self.process.stderr.close()
        return Ended(self.process.returncode, list(self.lines), "".join(self.err) + killed)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.kill()
        self.finish()


def run_child(script, *args, testing, timeout=CHILD_TIMEOUT_S):
    """Runs the script to its end (or kills it after the timeout)."""
    with ChildInterpreter(script, *args, testing=testing) as child:
        return child.finish(timeout)
