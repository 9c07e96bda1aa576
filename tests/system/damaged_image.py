"""Boots a damaged copy of a boot image through QEMU's -kernel and judges the
halt that its semihosting character output shows."""
import os

import kernel_report
from system_case import QEMU_TIMEOUT

HALTED = "\n\n -- System halted"


def write(work, data):
    """The damaged image's bytes as a file in work; its path."""
    path = os.path.join(work, "damaged.img")
    with open(path, "wb") as f:
        f.write(data)
    return path


def halt_faults(machine, work, data, expected):
    """Boots data (the damaged image's bytes) on machine; every way the
    console differs from expected, and the kernel's start, is a fault."""
    booted = machine.kernel(write(work, data)).run(work, QEMU_TIMEOUT["small_kernel"],
                                                   stop_text=HALTED)
    faults = []
    if kernel_report.BANNER in booted.console:
        faults.append("the kernel was entered")
    if booted.console != expected:
        faults.append(f"console {booted.console[-200:]!r} ({booted.describe()}), "
                      f"expected {expected!r}")
    return faults
