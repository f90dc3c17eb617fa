"""The peers of one runner worker, all on 127.0.0.1: a fake workstation
(with its discovery responder), one whose jobs never end, and a silent
peer that takes TCP connections, reads what comes and never answers (for
links stuck in connect and for an "/id" that gets no reply)."""

import json
import pathlib
import selectors
import socket
import subprocess
import tempfile
import threading
import time

START_TIMEOUT_S = 30
COMMAND_TIMEOUT_S = 60


class FakeWorkstation:
    def __init__(self, server, lifetime_s, discovery=False):
        self.folder = tempfile.TemporaryDirectory(prefix="soak-peer-")
        port_file = pathlib.Path(self.folder.name) / "port"
        udp_port_file = pathlib.Path(self.folder.name) / "udp-port"
        options = ["--udp-port-file", str(udp_port_file)] if discovery else []
        self.process = subprocess.Popen(
            [str(server), "--port-file", str(port_file), "--lifetime", str(int(lifetime_s)), *options],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        deadline = time.monotonic() + START_TIMEOUT_S
        while not port_file.is_file():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"the fake workstation {server} did not start")
            time.sleep(0.05)
        self.port = port_file.read_text().strip()
        # Written before the port file.
        self.udp_port = udp_port_file.read_text().strip() if discovery else None

    def command(self, **command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        # The server acknowledges each line in order; only acknowledgements
        # start with "{".
        while not (line := self.process.stdout.readline()).startswith("{"):
            if not line:
                raise RuntimeError("the fake workstation ended")
        reply = json.loads(line)
        if "error" in reply:
            raise RuntimeError(f"the fake workstation refused {command}: {reply}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(START_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        self.folder.cleanup()


class SilentPeer:
    """Reads and drops what arrives, answers nothing, closes a connection
    only when the other side does."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0), backlog=128)
        self.listener.setblocking(False)
        self.port = str(self.listener.getsockname()[1])
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.listener, selectors.EVENT_READ)
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopped.is_set():
            for key, _ in self.selector.select(0.1):
                if key.fileobj is self.listener:
                    try:
                        connection, _ = self.listener.accept()
                    except BlockingIOError:
                        continue
                    connection.setblocking(False)
                    self.selector.register(connection, selectors.EVENT_READ)
                    continue
                try:
                    data = key.fileobj.recv(65536)
                except BlockingIOError:
                    continue
                except ConnectionError:
                    data = b""
                if not data:
                    self.selector.unregister(key.fileobj)
                    key.fileobj.close()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()

    def stop(self):
        self.stopped.set()
        self.thread.join()


class Peers:
    """What one worker's scripts talk to; the arguments a script takes."""

    def __init__(self, server, lifetime_s):
        self.normal = FakeWorkstation(server, lifetime_s, discovery=True)
        self.endless = None
        self.silent = None
        try:
            self.endless = FakeWorkstation(server, lifetime_s)
            self.endless.command(do="endless_jobs")
            self.silent = SilentPeer()
        except BaseException:
            self.stop()
            raise

    def arguments(self):
        return [self.normal.port, self.endless.port, self.silent.port, self.normal.udp_port]

    def stop(self):
        for peer in (self.normal, self.endless, self.silent):
            if peer is not None:
                peer.stop()
