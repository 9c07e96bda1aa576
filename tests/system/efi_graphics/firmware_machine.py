"""Boots the image under UEFI firmware (AAVMF32) on QEMU's virt machine,
with or without a ramfb display, and takes the screen through QEMU's
monitor once the graphics test kernel says "done"."""
import os
import subprocess
import time

import images
from qemu_machine import CONSOLE, QEMU, SERIAL, firmware_args
from system_case import fresh_directory

SCREEN = "screen.ppm"
DONE = "orvex-fb-kernel: done\n"


class Context:
    """The image around the graphics test kernel, built once, and one
    working directory per boot."""

    def __init__(self, build, kernel):
        base = os.path.join(build, "system", "efi_graphics")
        self.image = images.build_image(build, os.path.join(base, "image"), kernel).path
        self.runs = os.path.join(base, "runs")

    def boot(self, name, **options):
        return boot(fresh_directory(os.path.join(self.runs, name)), self.image, **options)


class Boot:
    def __init__(self):
        self.console = ""
        self.serial = ""
        self.report = {}
        self.screen = None          # Screen, when taken
        self.timed_out = False
        self.exited = None          # QEMU's exit status when it ended by itself
        self.seen = {}              # text -> seconds after start when it first showed


class Screen:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])


def read_screen(path):
    """A binary PPM (P6, maxval 255) as QEMU's screendump writes it."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not a P6 screen dump")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    if len(pixels) != 3 * width * height:
        raise ValueError(f"{path}: {len(pixels)} bytes of pixels for {width}x{height}")
    return Screen(width, height, pixels)


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1").replace("\r\n", "\n")
    except FileNotFoundError:
        return ""


def parse_report(console):
    report = {}
    for line in console.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            report[key] = int(value, 16) if value.startswith("0x") else value
    return report


def boot(workdir, image, append=None, ramfb=True, timeout=60, watch=(), take_screen=True):
    """Boots image until the test kernel is done (then takes the screen when
    asked and there is a display), until QEMU ends, or until timeout.
    watch: texts of the serial console whose first appearance is timed."""
    args = firmware_args(workdir, memory="256M") + ["-kernel", image]
    args[args.index("-monitor") + 1] = "stdio"      # the screen is taken through it
    if append is not None:
        args += ["-append", append]
    if ramfb:
        args += ["-device", "ramfb"]

    result = Boot()
    started = time.monotonic()
    env = dict(os.environ, QEMU_AUDIO_DRV="none")
    with open(os.path.join(workdir, "monitor.log"), "w") as out:
        process = subprocess.Popen([QEMU] + args, cwd=workdir, env=env, stdin=subprocess.PIPE,
                                   stdout=out, stderr=subprocess.STDOUT, text=True)
        try:
            while process.poll() is None:
                serial = read_text(os.path.join(workdir, SERIAL))
                for text in watch:
                    if text not in result.seen and text in serial:
                        result.seen[text] = time.monotonic() - started
                if DONE in read_text(os.path.join(workdir, CONSOLE)):
                    if ramfb and take_screen:
                        result.screen = screendump(process, workdir)
                    break
                if time.monotonic() - started > timeout:
                    result.timed_out = True
                    break
                time.sleep(0.05)
            else:
                result.exited = process.returncode
        finally:
            if process.poll() is None:
                process.stdin.write("quit\n")
                process.stdin.flush()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
    result.console = read_text(os.path.join(workdir, CONSOLE))
    result.serial = read_text(os.path.join(workdir, SERIAL))
    result.report = parse_report(result.console)
    return result


def screendump(process, workdir, timeout=10):
    path = os.path.join(workdir, SCREEN)
    process.stdin.write(f"screendump {SCREEN}\n")
    process.stdin.flush()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            return read_screen(path)
        except (FileNotFoundError, ValueError, IndexError):
            time.sleep(0.1)
    raise RuntimeError("QEMU wrote no complete screen dump")
