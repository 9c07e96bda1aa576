"""QEMU runs of the benchmarks: the virt machine with a Cortex-A15, 512 MiB
of RAM and -icount shift=0 (one instruction per nanosecond of virtual time,
so the PMU cycle counter counts instructions), built and run by the system
tests' machine builder; the bench programs report key=value lines through
semihosting."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "system"))
import loaders  # noqa: E402
import qemu_machine  # noqa: E402

DTB_ADDRESS = 0x48000000        # where QEMU's -kernel would put the tree
IMAGE_LOAD = 0x40100000         # clear of the tree QEMU writes at the RAM base
KERNEL_DESTINATION = 0x40008000  # memory start 0x40000000 + the text offset
MACHINE_NUMBER = 0xFFFFFFFF


def machine():
    return qemu_machine.Machine(memory="512M", icount=True)


def dump_dtb(path):
    """The tree QEMU builds for this machine, as -kernel would pass it."""
    machine().dump_tree(os.path.dirname(os.path.abspath(path)), os.path.basename(path))


def with_loader(bench_machine, loader, entry, r2, fill=(0, 0)):
    """bench_machine with the bench loader and its parameter block: entry,
    r0 = 0, r1, r2 and the range it fills with its pattern."""
    return loaders.start_with_parameters(bench_machine, loader, "bench_parameters",
                                         [entry, 0, MACHINE_NUMBER, r2, *fill])


def boot_machine(loader, image, dtb, load, fill):
    """The image at load and the tree at DTB_ADDRESS, entered by the bench
    loader as a bootloader would enter it."""
    booting = machine().place(image, load).place(dtb, DTB_ADDRESS)
    return with_loader(booting, loader, load, DTB_ADDRESS, fill)


def run(bench_machine, timeout):
    """Runs the machine to QEMU's exit; returns the key=value lines it
    printed."""
    with tempfile.TemporaryDirectory(prefix="orvex-bench-") as work:
        done = bench_machine.run(work, timeout)
    if done.status != 0:
        raise RuntimeError(f"{done.describe()}: {done.console[-500:]}")
    return dict(line.split("=", 1) for line in done.console.splitlines() if "=" in line)
