"""The README's quick start as a newcomer follows it: the fake workstation
started with the README's command line, the first script run twice against
the port it prints (the fake keeps every job's result), `id` answered and a
discovery aimed at the responder it names finding it; and the build
commands of the README and its pages bound their compiles."""

import re
import shlex
import subprocess
import sys
import threading

from conftest import SERVER, START_TIMEOUT_S
from support import readme

WAIT_S = 120
START_COMMAND = "scripts/fake_workstation.sh"


class ReadmeServer:
    """The fake workstation as the README starts it, with the two lines it
    prints read as a user reads them. The script builds the server and runs
    it with the README's options; the tests run the server the build made
    with those options."""

    def __init__(self):
        line = next(line for line in readme.README.read_text().splitlines() if line.startswith(START_COMMAND))
        command = shlex.split(line)
        command[0] = str(SERVER)
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = []
        reader = threading.Thread(target=self._read_two_lines, daemon=True)
        reader.start()
        reader.join(START_TIMEOUT_S)
        assert len(self.lines) == 2, self.lines
        self.port = self._port("fake workstation listening on 127.0.0.1:", self.lines[0])
        self.discovery_port = self._port("discovery answers on UDP 127.0.0.1:", self.lines[1])

    def _read_two_lines(self):
        for _ in range(2):
            self.lines.append(self.process.stdout.readline())

    @staticmethod
    def _port(prefix, line):
        assert line.startswith(prefix), line
        return line.removeprefix(prefix).strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(START_TIMEOUT_S)
        self.process.stdin.close()
        self.process.stdout.close()


def test_first_script_runs_twice_against_the_fake_workstation_as_started_in_the_readme():
    server = ReadmeServer()
    try:
        script = readme.first_script()
        assert "venv/bin/python first.py 127.0.0.1 40123" in readme.README.read_text()
        # A loaded machine may answer later than the default second.
        script = re.sub(r"^(link = ml\.MarlekLink\(.*)$", r"\1\nlink.set_request_timeout(30.0)", script,
                        flags=re.MULTILINE)
        for _ in range(2):
            ran = subprocess.run([sys.executable, "-c", script, "127.0.0.1", server.port],
                                 capture_output=True, text=True, timeout=WAIT_S)
            assert (ran.returncode, ran.stderr) == (0, "")
            lines = ran.stdout.splitlines()
            assert lines[0] == "workstation SN-1"
            assert lines[-1].startswith("largest current ")
    finally:
        server.stop()


def test_discovery_finds_the_fake_workstation_at_its_port(testing):
    server = ReadmeServer()
    try:
        devices = testing.loopback_discovery(1500, int(server.discovery_port)).discover()
        assert [(d.ip_address, d.port, d.recovery_mode) for d in devices] == [("127.0.0.1", server.port, False)]
    finally:
        server.stop()


def test_build_commands_bound_their_compiles():
    commands = [line for path in readme.PAGES
                for block in re.findall(r"```sh\n(.*?)```", path.read_text(), flags=re.DOTALL)
                for line in block.splitlines() if re.match(r"cmake --build ", line)]
    assert commands
    # Without a number, the Makefile generator starts every compile at once.
    unbounded = [command for command in commands if not re.search(r"(--parallel|-j) ?\d+", command)]
    assert unbounded == []
