"""A console on QEMU's first serial port, driven by the test as a person at
a terminal would: wait for a prompt text, then type the next keys.

QEMU serves the port on a Unix socket and waits for the test to connect
before the machine starts, so nothing the machine prints is lost. The
socket lives in a short temporary directory (socket paths are limited to
about 100 bytes); everything read is kept and written to a transcript."""
import os
import shutil
import socket
import tempfile
import time

CHARDEV = "serial0"


class Dialogue:
    def __init__(self, steps, back=None):
        """steps: (text, keys) pairs in order; keys are sent once text has
        shown after the previous keys were sent. back: a text that, shown
        after the last keys, means the machine came back from them (a
        prompt again)."""
        self.steps = list(steps)
        self.back = back
        self.text = ""
        self._search_from = 0
        self._socket = None
        self._directory = tempfile.mkdtemp(prefix="orvex-serial-")
        self.path = os.path.join(self._directory, "console.sock")

    def qemu_args(self):
        return ["-chardev", f"socket,id={CHARDEV},path={self.path},server=on,wait=on",
                "-serial", f"chardev:{CHARDEV}"]

    def connect(self, process, deadline):
        """Connects once QEMU offers the socket; raises when QEMU ends first
        or the deadline passes."""
        while True:
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("QEMU offered no serial console socket")
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                client.connect(self.path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                client.close()          # not bound, or bound but not listening yet
                time.sleep(0.02)
        client.setblocking(False)
        self._socket = client

    def poll(self):
        """Takes in what arrived and sends the keys whose prompt has shown."""
        while True:
            try:
                data = self._socket.recv(65536)
            except (BlockingIOError, InterruptedError):
                break
            except ConnectionError:
                data = b""
            if not data:
                break
            self.text += data.decode("latin-1")
        while self.steps:
            text, keys = self.steps[0]
            at = self.text.find(text, self._search_from)
            if at < 0:
                break
            try:
                self._socket.sendall(keys.encode())
            except (BlockingIOError, ConnectionError):
                break
            self._search_from = at + len(text)
            self.steps.pop(0)

    def came_back(self):
        """True once all keys were sent and back showed after the last."""
        return (not self.steps and self.back is not None
                and self.text.find(self.back, self._search_from) >= 0)

    def waiting_for(self):
        """The prompt text still awaited, or None when all keys were sent."""
        return self.steps[0][0] if self.steps else None

    def close(self, transcript):
        """Writes everything read to the file transcript and lets go of the
        socket."""
        if self._socket is not None:
            self.poll()
            self._socket.close()
        with open(transcript, "w", encoding="latin-1") as f:
            f.write(self.text)
        shutil.rmtree(self._directory, ignore_errors=True)
