"""One boot of a probe kernel's image under UEFI firmware, with what the
probe reported and the files it wrote. The boot fails when the probe was
never entered, was entered with r0 other than 0, gives no sound verdict, or
the EFI stub reports an error."""
import os

import fdt_reader
import images
import kernel_report
import qemu_machine
from system_case import fresh_directory

TIMEOUT = 60
ERROR_MARK = "EFI stub: ERROR"


class Context:
    """A group's probe image, built once under BUILD/group, and the working
    directories of its boots beside it."""

    def __init__(self, build, kernel, group):
        self.base = os.path.join(build, group)
        self.image = images.build_image(build, os.path.join(self.base, "image"), kernel)


class Boot:
    def __init__(self, work, report, serial, run):
        self.work, self.report, self.serial, self.run = work, report, serial, run

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def chosen(self):
        return fdt_reader.node_properties(self.read("tree.dtb"), "/chosen") or {}


def firmware_machine():
    """The machine under UEFI firmware that the probes boot on; they read
    the configuration space through the tree's ECAM window, which must lie
    below 4 GiB."""
    return qemu_machine.Machine(memory="512M", options=",highmem=off").uefi()


def boot(work, machine, timeout=TIMEOUT):
    """(Boot, faults) of one boot of machine in work."""
    run = machine.run(work, timeout)
    serial = run.serial
    report = kernel_report.parse(run.console)
    result = Boot(work, report, serial, run)
    if report is None:
        return result, [f"the probe kernel was never entered ({run.describe()}); "
                        f"firmware console: {serial[-400:]!r}"]
    faults = []
    if report.get("r0") != 0:
        faults.append(f"entered with r0 = {report.get('r0')!r}, expected 0")
    if report.get("verdict") != "sound" or run.status != 0:
        faults.append(f"probe verdict {report.get('verdict')!r}, {run.describe()}")
    if ERROR_MARK in serial:
        faults.append("error on the firmware console: " +
                      serial[serial.index(ERROR_MARK):].splitlines()[0])
    return result, faults


def boot_image(ctx, name, devices, options):
    """boot of the group's image with the load options and the devices
    (QEMU arguments), in a fresh directory."""
    work = fresh_directory(os.path.join(ctx.base, name))
    return boot(work, firmware_machine().add(*devices).kernel(ctx.image.path, append=options))
