"""The peers of one runner worker, all on 127.0.0.1: a fake workstation
(with its discovery responder), one whose jobs never end, a silent peer
that takes TCP connections, reads what comes and never answers (for links
stuck in connect and for an "/id" that gets no reply), and two that answer
the WebSocket upgrade and nothing after: one keeps the connection and
stays silent (a workstation that hangs, or whose cable was pulled), the
other closes it at once (a workstation that goes away)."""

import base64
import hashlib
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
    only when the other side does. With `after_upgrade` it first answers
    the WebSocket upgrade; then it holds the connection ("hold") or closes
    it ("leave")."""

    def __init__(self, after_upgrade=None):
        self.after_upgrade = after_upgrade
        # What arrived of each connection's upgrade request so far.
        self.upgrades = {}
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
                    if self.after_upgrade:
                        self.upgrades[connection] = b""
                    continue
                try:
                    data = key.fileobj.recv(65536)
                except BlockingIOError:
                    continue
                except ConnectionError:
                    data = b""
                if not data or (key.fileobj in self.upgrades and not self._upgrade(key.fileobj, data)):
                    self._close(key.fileobj)
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()

    def _upgrade(self, connection, data):
        """Answers the upgrade request once it is complete. Whether the
        connection stays."""
        request = self.upgrades[connection] + data
        if b"\r\n\r\n" not in request:
            self.upgrades[connection] = request
            return True
        del self.upgrades[connection]
        key = next((line.split(b":", 1)[1].strip() for line in request.split(b"\r\n")
                    if line.lower().startswith(b"sec-websocket-key:")), b"")
        accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
        # A few bytes into an empty socket buffer: they go at once.
        connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        return self.after_upgrade == "hold"

    def _close(self, connection):
        self.upgrades.pop(connection, None)
        self.selector.unregister(connection)
        connection.close()

    def stop(self):
        self.stopped.set()
        self.thread.join()


class Peers:
    """What one worker's scripts talk to; the arguments a script takes."""

    def __init__(self, server, lifetime_s):
        self.normal = FakeWorkstation(server, lifetime_s, discovery=True)
        self.endless = None
        self.silent = None
        self.hung = None
        self.leaving = None
        try:
            self.endless = FakeWorkstation(server, lifetime_s)
            self.endless.command(do="endless_jobs")
            self.silent = SilentPeer()
            self.hung = SilentPeer(after_upgrade="hold")
            self.leaving = SilentPeer(after_upgrade="leave")
        except BaseException:
            self.stop()
            raise

    def arguments(self):
        return [self.normal.port, self.endless.port, self.silent.port, self.normal.udp_port, self.hung.port,
                self.leaving.port]

    def stop(self):
        for peer in (self.normal, self.endless, self.silent, self.hung, self.leaving):
            if peer is not None:
                peer.stop()
