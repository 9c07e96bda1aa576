"""A small client of the GDB remote protocol, enough to drive QEMU's
gdbstub: breakpoints and watchpoints, continue and single step, registers
and memory of the stopped CPU."""
import re
import socket
import struct
import time

STOP_TIMEOUT = 5.0


class Closed(Exception):
    """QEMU ended (or dropped the connection) while the client waited."""


class Client:
    def __init__(self, path, running, connect_timeout=10.0):
        """Connects to the gdbstub listening on the Unix socket at path,
        while running() says that QEMU still runs. Reads the register
        description first: with it QEMU answers single-register reads and
        sends the core registers of arm-core.xml (r0 to r15, CPSR) alone."""
        deadline = time.monotonic() + connect_timeout
        while True:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                self.sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                self.sock.close()
                if not running():
                    raise Closed("QEMU ended before its gdbstub listened") from None
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.buffer = b""
        self._feature("target.xml")
        self.system_registers = None

    def close(self):
        self.sock.close()

    # --- packets ---------------------------------------------------------

    def _read_byte(self, timeout):
        if not self.buffer:
            self.sock.settimeout(timeout)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                raise TimeoutError("no answer from the gdbstub") from None
            except ConnectionResetError:
                data = b""
            if not data:
                raise Closed("the gdbstub closed the connection")
            self.buffer = data
        byte, self.buffer = self.buffer[:1], self.buffer[1:]
        return byte

    def _write(self, data):
        try:
            self.sock.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            raise Closed("the gdbstub closed the connection") from None

    def _send(self, payload):
        data = payload.encode("latin-1")
        packet = b"$" + data + b"#" + f"{sum(data) & 0xFF:02x}".encode()
        self._write(packet)
        while True:
            byte = self._read_byte(STOP_TIMEOUT)
            if byte == b"+":
                return
            if byte == b"-":
                self._write(packet)

    def _receive(self, timeout):
        while self._read_byte(timeout) != b"$":
            pass
        payload = b""
        while True:
            byte = self._read_byte(timeout)
            if byte == b"#":
                break
            payload += byte
        self._read_byte(timeout)
        self._read_byte(timeout)
        self._write(b"+")
        return payload.decode("latin-1")

    def request(self, payload, timeout=STOP_TIMEOUT):
        self._send(payload)
        return self._receive(timeout)

    def _expect_ok(self, payload):
        reply = self.request(payload)
        if reply != "OK":
            raise RuntimeError(f"gdbstub refused {payload!r}: {reply!r}")

    # --- execution -------------------------------------------------------

    def set_breakpoint(self, address):
        self._expect_ok(f"Z0,{address:x},4")

    def clear_breakpoint(self, address):
        self._expect_ok(f"z0,{address:x},4")

    def set_write_watchpoint(self, address, length):
        self._expect_ok(f"Z2,{address:x},{length:x}")

    def clear_write_watchpoint(self, address, length):
        self._expect_ok(f"z2,{address:x},{length:x}")

    def cont(self, timeout):
        """Runs until the CPU stops; returns the stop reply ("T05..." for a
        breakpoint or watchpoint)."""
        return self.request("c", timeout)

    def step(self):
        return self.request("s")

    def detach(self):
        """Removes every breakpoint and watchpoint and lets the CPU run on;
        QEMU may end before it has answered."""
        try:
            self._expect_ok("D")
        except Closed:
            pass

    # --- state of the stopped CPU -----------------------------------------

    def registers(self):
        """r0 to r15 and the CPSR."""
        return list(struct.unpack("<17I", bytes.fromhex(self.request("g"))))

    def read(self, address, length):
        out = b""
        while len(out) < length:
            chunk = min(length - len(out), 0x400)
            reply = self.request(f"m{address + len(out):x},{chunk:x}")
            if not reply or reply.startswith("E"):
                raise RuntimeError(f"cannot read memory at {address + len(out):#x}: {reply!r}")
            out += bytes.fromhex(reply)
        return out

    def read_word(self, address):
        return struct.unpack("<I", self.read(address, 4))[0]

    def system_register(self, name):
        """A 32-bit system register by the name in QEMU's register
        description ("SCTLR"; HSCTLR is "SCTLR_EL2" there)."""
        if self.system_registers is None:
            self.system_registers = {
                m.group(1): int(m.group(2))
                for m in re.finditer(r'<reg name="([^"]+)" bitsize="32" regnum="(\d+)"',
                                     self._feature("system-registers.xml"))}
        reply = self.request(f"p{self.system_registers[name]:x}")
        return struct.unpack("<I", bytes.fromhex(reply))[0]

    def _feature(self, name):
        text, offset = "", 0
        while True:
            reply = self.request(f"qXfer:features:read:{name}:{offset:x},ffb")
            if reply[:1] not in ("l", "m"):
                raise RuntimeError(f"no register description {name}: {reply!r}")
            text += reply[1:]
            offset += len(reply) - 1
            if reply[0] == "l":
                return text
