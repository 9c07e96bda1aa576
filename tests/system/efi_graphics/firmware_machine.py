"""Boots the image under UEFI firmware (AAVMF32) on QEMU's virt machine,
with or without a ramfb display, and takes the screen through QEMU's
monitor once the graphics test kernel says "done"."""
import os
import time

import images
import qemu_machine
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
    machine = qemu_machine.Machine(memory="256M").uefi().kernel(image, append=append)
    if ramfb:
        machine.add("-device", "ramfb")
    result = Boot()

    def take(started):
        if ramfb and take_screen:
            result.screen = screendump(started, workdir)

    with machine.with_monitor().start(workdir) as started:     # the screen is taken through it
        run = started.finish(timeout, stop_text=DONE, watch=watch, on_stop=take)
    result.timed_out, result.exited, result.seen = run.timed_out, run.status, run.seen
    result.console = run.console.replace("\r\n", "\n")
    result.serial = run.serial.replace("\r\n", "\n")
    result.report = parse_report(result.console)
    return result


def screendump(started, workdir, timeout=10):
    path = os.path.join(workdir, SCREEN)
    started.monitor_command(f"screendump {SCREEN}")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            return read_screen(path)
        except (FileNotFoundError, ValueError, IndexError):
            time.sleep(0.1)
    raise RuntimeError("QEMU wrote no complete screen dump")
