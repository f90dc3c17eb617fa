"""The README's quick start as a newcomer follows it: the fake workstation
started with the README's command line, the first script run against the
port it prints, `id` answered and a discovery aimed at the responder it
names finding it; and the README's build commands bound their compiles."""

import re
import shlex
import subprocess
import sys
import threading

from conftest import SERVER, START_TIMEOUT_S
from support import readme

WAIT_S = 120
SERVER_PATH = "build/tests/fake_workstation/server/marlek_fake_workstation_server"


class ReadmeServer:
    """The fake workstation as the README starts it, with the two lines it
    prints read as a user reads them."""

    def __init__(self):
        line = next(line for line in readme.README.read_text().splitlines() if line.startswith(SERVER_PATH))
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


def test_first_script_runs_against_the_fake_workstation_as_started_in_the_readme():
    server = ReadmeServer()
    try:
        script = readme.python_blocks(readme.README.read_text().split("### A first script\n", 1)[1])[0]
        assert '"127.0.0.1", "40123"' in script
        script = script.replace('"40123"', f'"{server.port}"')
        # A loaded machine may answer later than the default second.
        script = re.sub(r"^(link = ml\.MarlekLink\(.*)$", r"\1\nlink.set_request_timeout(30.0)", script,
                        flags=re.MULTILINE)
        ran = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=WAIT_S)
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


def test_readme_build_commands_bound_their_compiles():
    commands = [line for block in re.findall(r"```sh\n(.*?)```", readme.README.read_text(), flags=re.DOTALL)
                for line in block.splitlines() if re.match(r"cmake --build ", line)]
    assert commands
    # Without a number, the Makefile generator starts every compile at once.
    unbounded = [command for command in commands if not re.search(r"(--parallel|-j) ?\d+", command)]
    assert unbounded == []

