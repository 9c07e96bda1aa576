"""Every start of qemu-system-arm goes through here: Machine builds the
command line (board, CPU, memory, semihosting console, first serial port,
UEFI firmware or U-Boot, generic-loader placements, gdbstub, instruction
counting, execution trace) and runs it, each run bounded in time.

A machine has no network, display, monitor or audio and does not reboot;
the files it is given are named by absolute paths, since QEMU runs in the
run's working directory.
Its semihosting console and its first serial port go to files in the run's
working directory (CONSOLE, SERIAL), or both to the caller's terminal for a
run that shows its output live; U-Boot's serial port is a dialogue that the
run drives."""
import os
import shutil
import struct
import subprocess
import time

from serial_console import Dialogue

QEMU = "qemu-system-arm"
ENV = dict(os.environ, QEMU_AUDIO_DRV="none")
CONSOLE = "console.log"                 # the semihosting console
SERIAL = "serial.log"                   # the first serial port: firmware console, EFI stub
STDERR = "qemu-stderr.log"              # QEMU's own output (and its monitor's)
FILL_PATTERN = 0xE7F000F0               # as tests/loader/loader.S fills
FIRMWARE_CODE = "/usr/share/AAVMF/AAVMF32_CODE.fd"
FIRMWARE_VARS = "/usr/share/AAVMF/AAVMF32_VARS.fd"
UBOOT = "/usr/lib/u-boot/qemu_arm/u-boot.bin"
UBOOT_PROMPT = "=> "
UBOOT_AUTOBOOT = "Hit any key to stop autoboot"
DUMP_TIMEOUT = 30

# Where RAM starts on each board booted here; QEMU's -kernel places a raw
# image KERNEL_OFFSET above it and enters it in supervisor mode.
RAM_BASE = {"virt": 0x40000000, "vexpress-a9": 0x60000000, "realview-pb-a8": 0x70000000,
            "realview-eb": 0, "versatilepb": 0, "integratorcp": 0, "collie": 0xC0000000,
            "mainstone": 0xA0000000, "sx1": 0x10000000}
KERNEL_OFFSET = 0x10000


class Machine:
    """One QEMU command line, built step by step; each step returns the
    machine. options: further machine properties (",virtualization=on").
    semihosting_arg: the command line that semihosting gives the program."""

    def __init__(self, board="virt", cpu="cortex-a15", memory="256M", options="",
                 icount=False, semihosting=True, semihosting_arg=None):
        self.board, self.cpu, self.memory, self.options = board, cpu, memory, options
        self.icount = icount
        self.semihosting, self.semihosting_arg = semihosting, semihosting_arg
        self.serial = False
        self.firmware = None            # "uefi" or "uboot"
        self.dialogue = None
        self.monitor = False
        self.extra = []

    @property
    def kernel_address(self):
        """Where -kernel places a raw image on this board."""
        return RAM_BASE[self.board] + KERNEL_OFFSET

    def describe(self):
        return f"{QEMU} -M {self.board}{self.options} -cpu {self.cpu}"

    # --- what the machine boots ------------------------------------------

    def uefi(self):
        """UEFI firmware (AAVMF32): its code read-only in the first flash,
        a fresh copy of its variable store in the second; its console is
        the first serial port."""
        self.firmware = "uefi"
        self.serial = True
        return self

    def uboot(self, dialogue):
        """U-Boot (Debian's qemu_arm build) as the boot ROM, its console on
        the first serial port driven by dialogue."""
        self.firmware = "uboot"
        self.dialogue = dialogue
        return self

    def kernel(self, path, append=None, initrd=None):
        """QEMU's -kernel: a raw image placed at kernel_address, or under
        firmware the EFI application it starts with load options append."""
        self.extra += ["-kernel", os.path.abspath(path)]
        if append is not None:
            self.extra += ["-append", append]
        if initrd is not None:
            self.extra += ["-initrd", os.path.abspath(initrd)]
        return self

    def place(self, path, address):
        """A raw file placed at address by QEMU's generic loader."""
        self.extra += ["-device", f"loader,file={os.path.abspath(path)},addr={address:#x},"
                                  "force-raw=on"]
        return self

    def place_words(self, address, words):
        """32-bit words written from address on by QEMU's generic loader."""
        for index, value in enumerate(words):
            self.extra += ["-device", f"loader,addr={address + 4 * index:#x},data={value:#x},"
                                      "data-len=4"]
        return self

    def start_elf(self, path):
        """An ELF program loaded by QEMU's generic loader, the CPU started at
        its entry point."""
        self.extra += ["-device", f"loader,file={os.path.abspath(path)},cpu-num=0"]
        return self

    def dirty_memory(self, workdir, address, size):
        """A file of the test loader's fill pattern (UDF #0 words) placed at
        address: RAM as a warm reboot may leave it, where QEMU's loader would
        leave zeros that hide a bss left unzeroed or a block left uncopied."""
        path = os.path.join(workdir, "dirty-memory.bin")
        with open(path, "wb") as f:
            f.write(struct.pack("<I", FILL_PATTERN) * (size // 4))
        return self.place(path, address)

    def virtio_disk(self, path):
        """A raw disk image on the virtio-mmio bus."""
        self.extra += ["-drive", f"if=none,format=raw,file={os.path.abspath(path)},id=d0",
                       "-device", "virtio-blk-device,drive=d0"]
        return self

    def add(self, *args):
        """Devices the builder has no step for (ramfb, RNG, TPM, PCI bridges)."""
        self.extra += list(args)
        return self

    # --- how the run is watched --------------------------------------------

    def serial_log(self):
        """The first serial port written to SERIAL."""
        self.serial = True
        return self

    def with_monitor(self):
        """QEMU's monitor on the run's standard input (Started.monitor_command)."""
        self.monitor = True
        return self

    def gdbstub(self, socket_path):
        """QEMU's gdbstub on a Unix socket, with the CPU held before its first
        instruction until the client lets it run."""
        self.extra += ["-gdb", f"unix:{socket_path},server=on,wait=off", "-S"]
        return self

    def trace_execution(self, ranges, log):
        """One log line to log per instruction executed in ranges (QEMU's
        -dfilter syntax): one instruction per translation block, unchained."""
        self.extra += ["-singlestep", "-d", "exec,nochain", "-dfilter", ranges, "-D", log]
        return self

    # --- the command line and its runs ---------------------------------------

    def args(self, workdir, live=False, dump_tree=None):
        """QEMU's arguments for a run in workdir (where the firmware's
        variable store is copied). live: the semihosting console and the
        serial port on the terminal. dump_tree: a file name for QEMU to write its device tree
        to, instead of running."""
        machine = ("virt,dtb-randomness=off" if self.board == "virt" else self.board) + self.options
        if dump_tree is not None:
            machine += f",dumpdtb={dump_tree}"
        args = ["-M", machine, "-cpu", self.cpu, "-m", self.memory, "-nic", "none",
                "-display", "none", "-monitor", "stdio" if self.monitor else "none", "-no-reboot"]
        if self.semihosting:
            if live:
                args += ["-chardev", f"stdio,{'mux=on,' if self.serial else ''}id=console"]
            else:
                args += ["-chardev", f"file,id=console,path={CONSOLE}"]
            config = "enable=on,target=native,chardev=console"
            if self.semihosting_arg is not None:
                config += f",arg={self.semihosting_arg}"
            args += ["-semihosting-config", config]
        if self.dialogue is not None:
            args += self.dialogue.qemu_args()
        elif not self.serial:
            args += ["-serial", "none"]
        else:
            args += ["-serial", "chardev:console" if live else f"file:{SERIAL}"]
        if self.firmware == "uefi":
            variables = os.path.join(workdir, "vars.fd")
            shutil.copyfile(FIRMWARE_VARS, variables)
            args += ["-drive", f"if=pflash,format=raw,readonly=on,file={FIRMWARE_CODE}",
                     "-drive", f"if=pflash,format=raw,file={variables}"]
        elif self.firmware == "uboot":
            args += ["-bios", UBOOT]
        if self.icount:
            args += ["-icount", "shift=0,sleep=off"]    # one instruction per ns
        return args + self.extra

    def start(self, workdir, live=False):
        """The machine started in workdir, for a test to drive (Started)."""
        return Started(self, workdir, live)

    def run(self, workdir, timeout, stop_text=None, live=False):
        """Runs the machine in workdir until QEMU exits, until stop_text
        shows on the semihosting console or the machine comes back from the
        dialogue's last command (QEMU is then stopped), or until timeout."""
        with self.start(workdir, live) as started:
            return started.finish(timeout, stop_text)

    def dump_tree(self, workdir, name):
        """The device tree that QEMU passes to this machine as it stands,
        written to workdir/name; its bytes."""
        subprocess.run([QEMU] + self.args(workdir, dump_tree=name), cwd=workdir, check=True,
                       timeout=DUMP_TIMEOUT, env=ENV, stdin=subprocess.DEVNULL,
                       capture_output=True)
        with open(os.path.join(workdir, name), "rb") as f:
            return f.read()


def uboot_dialogue(commands):
    """A dialogue that stops U-Boot's autoboot countdown and then types each
    command at the prompt; a prompt after the last command means that the
    command returned to U-Boot."""
    return Dialogue([(UBOOT_AUTOBOOT, " ")] + [(UBOOT_PROMPT, command + "\r") for command in commands],
                    back=UBOOT_PROMPT)


class Run:
    def __init__(self, status, console, serial, timed_out, stopped, stderr, seen):
        self.status = status            # QEMU's exit status; None when stopped
        self.console = console          # everything written through semihosting
        self.serial = serial            # everything the first serial port showed
        self.timed_out = timed_out
        self.stopped = stopped          # ended by the test once stop_text appeared
        self.stderr = stderr
        self.seen = seen                # watched text -> seconds after start it showed

    def describe(self):
        if self.timed_out:
            return "QEMU timed out"
        if self.stopped:
            return "QEMU stopped by the test"
        said = [line for line in self.stderr.strip().splitlines() if ": info: " not in line]
        return f"QEMU exited with status {self.status}" + (f": {said[-1]}" if said else "")


class Started:
    """A running QEMU that a test may drive (through its gdbstub, its
    monitor, or the dialogue on its first serial port, whose transcript
    goes to SERIAL); finish() waits for its end. As a context manager it
    stops QEMU on the way out, whatever happened."""

    def __init__(self, machine, workdir, live=False):
        self.workdir = workdir
        self.dialogue = machine.dialogue
        args = machine.args(workdir, live)
        self.output = None if live else open(os.path.join(workdir, STDERR), "w+")
        self.process = subprocess.Popen(
            [QEMU] + args, cwd=workdir, env=ENV,
            stdin=subprocess.PIPE if machine.monitor else subprocess.DEVNULL,
            stdout=self.output, stderr=self.output)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self._stop()
        self._close_dialogue()
        if self.process.stdin is not None:
            self.process.stdin.close()
        if self.output is not None:
            self.output.close()

    def _stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def _close_dialogue(self):
        if self.dialogue is not None:
            self.dialogue.close(os.path.join(self.workdir, SERIAL))
            self.dialogue = None

    def monitor_command(self, command):
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()

    def finish(self, timeout, stop_text=None, watch=(), on_stop=None):
        """Waits until QEMU exits, until stop_text shows on the semihosting
        console or the machine comes back from the dialogue's last command
        (on_stop(self) is called, then QEMU is stopped), or until timeout.
        watch: texts of the serial port (line ends as "\\n") whose first
        appearance is timed."""
        console_path = os.path.join(self.workdir, CONSOLE)
        serial_path = os.path.join(self.workdir, SERIAL)
        started = time.monotonic()
        deadline = started + timeout
        timed_out = stopped = False
        seen = {}
        if self.dialogue is not None:
            self.dialogue.connect(self.process, deadline)
        while self.process.poll() is None:
            if self.dialogue is not None:
                self.dialogue.poll()
            if watch:
                serial = read_text(serial_path).replace("\r\n", "\n")
                for text in watch:
                    if text not in seen and text in serial:
                        seen[text] = time.monotonic() - started
            if (stop_text and stop_text in read_text(console_path)
                    or self.dialogue is not None and self.dialogue.came_back()):
                if on_stop is not None:
                    on_stop(self)
                time.sleep(0.2)         # let anything that follows show
                stopped = True
            elif time.monotonic() > deadline:
                timed_out = True
            else:
                time.sleep(0.05)
                continue
            break
        self._stop()
        self._close_dialogue()
        stderr = ""
        if self.output is not None:
            self.output.seek(0)
            stderr = self.output.read()
        return Run(None if (stopped or timed_out) else self.process.returncode,
                   read_text(console_path), read_text(serial_path), timed_out, stopped, stderr,
                   seen)


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return ""
