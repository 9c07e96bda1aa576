"""Runs qemu-system-arm for one system test: the virt machine with a
Cortex-A15 (or another board and core), semihosting on (its console goes to a file, unbuffered), no
network, display or audio, in a working directory of its own so that the
files the test kernel writes stay apart; with UEFI firmware (AAVMF32) in
pflash when the test boots through the firmware, or U-Boot as the boot ROM
with its serial console driven by the test."""
import os
import shutil
import struct
import subprocess
import time

from serial_console import Dialogue

QEMU = "qemu-system-arm"
CONSOLE = "console.log"                 # the semihosting console
SERIAL = "serial.log"                   # the firmware console, the EFI stub's messages
FILL_PATTERN = 0xE7F000F0               # as tests/loader/loader.S fills
FIRMWARE_CODE = "/usr/share/AAVMF/AAVMF32_CODE.fd"
FIRMWARE_VARS = "/usr/share/AAVMF/AAVMF32_VARS.fd"
UBOOT = "/usr/lib/u-boot/qemu_arm/u-boot.bin"
UBOOT_PROMPT = "=> "
UBOOT_AUTOBOOT = "Hit any key to stop autoboot"


def machine_args(memory="256M", machine_options="", icount=False, cpu="cortex-a15",
                 board="virt"):
    machine = ("virt,dtb-randomness=off" if board == "virt" else board) + machine_options
    args = ["-M", machine, "-cpu", cpu,
            "-m", memory, "-nic", "none", "-display", "none", "-monitor", "none",
            "-serial", "none", "-no-reboot",
            "-chardev", f"file,id=semihost,path={CONSOLE}",
            "-semihosting-config", "enable=on,target=native,chardev=semihost"]
    if icount:
        args += ["-icount", "shift=0,sleep=off"]    # one instruction per ns
    return args


def firmware_args(workdir, memory="512M", machine_options="", cpu="cortex-a15"):
    """machine_args with the firmware's console in SERIAL, its code read-only
    in the first flash and a fresh copy of its variable store in the second."""
    vars_copy = os.path.join(workdir, "vars.fd")
    shutil.copyfile(FIRMWARE_VARS, vars_copy)
    args = machine_args(memory, machine_options, cpu=cpu)
    args[args.index("-serial") + 1] = f"file:{SERIAL}"
    return args + ["-drive", f"if=pflash,format=raw,readonly=on,file={FIRMWARE_CODE}",
                   "-drive", f"if=pflash,format=raw,file={vars_copy}"]


def uboot_args(memory="512M", machine_options="", cpu="cortex-a15"):
    """machine_args with U-Boot (Debian's qemu_arm build) as the boot ROM;
    its console is the first serial port, which run() hands to a dialogue."""
    return machine_args(memory, machine_options, cpu=cpu) + ["-bios", UBOOT]


def uboot_dialogue(commands):
    """A dialogue that stops U-Boot's autoboot countdown and then types each
    command at the prompt; a prompt after the last command means that the
    command returned to U-Boot."""
    return Dialogue([(UBOOT_AUTOBOOT, " ")] + [(UBOOT_PROMPT, command + "\r") for command in commands],
                    back=UBOOT_PROMPT)


def place(path, address):
    """Raw file placed at an address by QEMU's generic loader."""
    return ["-device", f"loader,file={path},addr={address:#x},force-raw=on"]


def dirty_memory(workdir, address, size):
    """A file of the test loader's fill pattern (UDF #0 words) placed at
    address: RAM as a warm reboot may leave it, where QEMU's loader would
    leave zeros that hide a bss left unzeroed or a block left uncopied."""
    path = os.path.join(workdir, "dirty-memory.bin")
    with open(path, "wb") as f:
        f.write(struct.pack("<I", FILL_PATTERN) * (size // 4))
    return place(path, address)


def place_word(address, value):
    return ["-device", f"loader,addr={address:#x},data={value:#x},data-len=4"]


class Run:
    def __init__(self, status, console, timed_out, stopped, stderr):
        self.status = status            # QEMU's exit status; None when stopped
        self.console = console          # everything written through semihosting
        self.timed_out = timed_out
        self.stopped = stopped          # ended by the test once stop_text appeared
        self.stderr = stderr

    def describe(self):
        if self.timed_out:
            return "QEMU timed out"
        if self.stopped:
            return "QEMU stopped by the test"
        said = [line for line in self.stderr.strip().splitlines() if ": info: " not in line]
        return f"QEMU exited with status {self.status}" + (f": {said[-1]}" if said else "")


def gdbstub_args(socket_path):
    """QEMU's gdbstub on a Unix socket, with the CPU held before its first
    instruction until the client lets it run."""
    return ["-gdb", f"unix:{socket_path},server=on,wait=off", "-S"]


class Started:
    """A QEMU process that a test may drive while it runs (through its
    gdbstub, or a dialogue on its first serial port whose transcript goes to
    SERIAL); finish() waits for its end. As a context manager it stops QEMU
    on the way out, whatever happened."""

    def __init__(self, args, workdir, dialogue=None):
        self.workdir = workdir
        self.dialogue = dialogue
        if dialogue is not None:
            serial = args.index("-serial")
            args = args[:serial] + args[serial + 2:] + dialogue.qemu_args()
        self.stderr = open(os.path.join(workdir, "qemu-stderr.log"), "w+")
        self.process = subprocess.Popen([QEMU] + args, cwd=workdir,
                                        env=dict(os.environ, QEMU_AUDIO_DRV="none"),
                                        stdin=subprocess.DEVNULL, stdout=self.stderr,
                                        stderr=self.stderr)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if self.dialogue is not None:
            self.dialogue.close(os.path.join(self.workdir, SERIAL))
        self.stderr.close()

    def finish(self, timeout, stop_text=None):
        """Waits until QEMU exits, until stop_text shows on the semihosting
        console or the machine comes back from the dialogue's last command
        (QEMU is then stopped), or until timeout."""
        console_path = os.path.join(self.workdir, CONSOLE)
        deadline = time.monotonic() + timeout
        timed_out = stopped = False
        if self.dialogue is not None:
            self.dialogue.connect(self.process, deadline)
        while self.process.poll() is None:
            if self.dialogue is not None:
                self.dialogue.poll()
            if (stop_text and stop_text in read_text(console_path)
                    or self.dialogue is not None and self.dialogue.came_back()):
                time.sleep(0.2)         # let anything that follows show
                stopped = True
            elif time.monotonic() > deadline:
                timed_out = True
            else:
                time.sleep(0.05)
                continue
            self.process.kill()
            self.process.wait()
            break
        self.stderr.seek(0)
        return Run(None if (stopped or timed_out) else self.process.returncode,
                   read_text(console_path), timed_out, stopped, self.stderr.read())


def run(args, workdir, timeout, stop_text=None, dialogue=None):
    """Runs QEMU with args in workdir until it exits, until stop_text shows
    on the semihosting console (QEMU is then stopped), or until timeout.
    A dialogue takes the first serial port; QEMU is stopped when the machine
    comes back from the dialogue's last command."""
    with Started(args, workdir, dialogue) as started:
        return started.finish(timeout, stop_text)


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return ""


def dump_tree(args, workdir, name):
    """The device tree that QEMU passes with these arguments, as the file name."""
    machine = args.index("-M") + 1
    dump_args = list(args)
    dump_args[machine] += f",dumpdtb={name}"
    subprocess.run([QEMU] + dump_args, cwd=workdir, check=True, timeout=30,
                   env=dict(os.environ, QEMU_AUDIO_DRV="none"),
                   stdin=subprocess.DEVNULL, capture_output=True)
    with open(os.path.join(workdir, name), "rb") as f:
        return f.read()
