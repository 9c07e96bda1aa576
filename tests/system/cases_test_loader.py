"""Entered by a bootloader in any mode, the image hands r1 and r2 through untouched to a sound kernel.

The test loader enters the image at its load address in supervisor, system,
user, FIQ or IRQ mode (FIQ mode banks r8 to r12), with IRQ and FIQ unmasked, r0 not 0 and the memory above the
image filled with a pattern. The kernel must start at memory start + 0x8000
in supervisor mode with IRQ and FIQ masked, r0 = 0, the loader's r1, and r2
passed through untouched (a device tree, null or a tag list; memory start
from the tree, else the running address rounded down to 128 MiB), whether
the kernel lies far above the image or overlaps it so that the image must
copy itself first (the copy overlapping its source).

With a tree of its own memory layout the kernel lands at the lowest usable
RAM base rounded up to 2 MiB, + 0x8000, unless that RAM holds the proposed
memory start, which is then kept."""
import collections
import os
import struct
import subprocess

import images
import kernel_report
import qemu_machine
from system_case import QEMU_TIMEOUT, Outcome

LOADER_PARAMETERS = 0x5FF01000      # tests/loader/loader.ld
BOOT_INFO_AT = 0x5F000000           # tree or tag list; the fill stops below
FILL_SPAN = 64 << 20                # covers bss, stack, heap and any self-copy
MACHINE_NUMBER = 0x8E0
IGNORED_R0 = 0x0BADC0DE             # the image ignores r0; the kernel gets 0
MEMORY = "512M"

SVC, SYS, USR, FIQ, IRQ = 0x13, 0x1F, 0x10, 0x11, 0x12

Case = collections.namedtuple("Case", "name kernel load_at mode boot_info entry")

CASES = [
    Case("loader-image-below-destination", "small_kernel", 0x40200000, SVC,
         "memory_above_image.dts", 0x48008000),
    Case("loader-kernel-overlaps-image", "large_kernel", 0x41000000, SVC,
         "qemu-tree", 0x40008000),
    Case("loader-system-mode", "small_kernel", 0x40200000, SYS, "qemu-tree", 0x40008000),
    Case("loader-user-mode", "small_kernel", 0x40200000, USR, "qemu-tree", 0x40008000),
    Case("loader-fiq-mode", "small_kernel", 0x40200000, FIQ, "qemu-tree", 0x40008000),
    Case("loader-irq-mode", "small_kernel", 0x40200020, IRQ, "qemu-tree", 0x40008000),
    Case("loader-null-boot-info", "small_kernel", 0x48200000, SVC, None, 0x48008000),
    Case("loader-tag-list", "small_kernel", 0x48200000, SVC, "tag-list", 0x48008000),
    Case("loader-memory-above-proposal", "small_kernel", 0x4C000000, SVC,
         "memory_start/above_boundary.dts", 0x48408000),
    Case("loader-usable-memory-excludes-start", "small_kernel", 0x44000000, SVC,
         "memory_start/usable_excludes_start.dts", 0x41208000),
    Case("loader-memory-holds-proposal", "small_kernel", 0x4C000000, SVC,
         "memory_start/contains_proposal.dts", 0x48008000),
]


def tag_list():
    """ATAG_CORE, ATAG_MEM (RAM as QEMU has it, which the image must not
    read), ATAG_NONE."""
    return struct.pack("<5I4I2I", 5, 0x54410001, 1, 4096, 0,
                       4, 0x54410002, 512 << 20, 0x40000000, 0, 0)


def loader_parameters(entry, mode, r1, r2, fill_start, fill_end):
    words = [entry, mode, IGNORED_R0, r1, r2, fill_start, fill_end]
    args = []
    for i, value in enumerate(words):
        args += qemu_machine.place_word(LOADER_PARAMETERS + 4 * i, value)
    return args


def boot_info(ctx, case, work, base_args):
    """(bytes placed at BOOT_INFO_AT or None, expected tree, expected tag list)."""
    if case.boot_info == "qemu-tree":
        tree = qemu_machine.dump_tree(base_args, work, "qemu-dtb.bin")
        return tree, tree, None
    if case.boot_info is not None and case.boot_info.endswith(".dts"):
        source = os.path.join(ctx.fixtures, case.boot_info)
        tree = subprocess.run(["dtc", "-q", "-I", "dts", "-O", "dtb", source], check=True,
                              capture_output=True, timeout=30).stdout
        return tree, tree, None
    if case.boot_info == "tag-list":
        tags = tag_list()
        return tags, None, tags
    return None, None, None


def run(ctx, case):
    image_dir, work = ctx.directories(case.name)
    image = images.build_image(ctx.build, image_dir, getattr(ctx, case.kernel))
    image_end = case.load_at + os.path.getsize(image.path)
    fill_start = (image_end + 31) // 32 * 32
    fill_end = min(fill_start + FILL_SPAN, BOOT_INFO_AT)

    base_args = qemu_machine.machine_args(memory=MEMORY)
    placed, tree, tags = boot_info(ctx, case, work, base_args)
    args = base_args + qemu_machine.place(image.path, case.load_at)
    r2 = 0
    if placed is not None:
        with open(os.path.join(work, "boot-info.bin"), "wb") as f:
            f.write(placed)
        args += qemu_machine.place("boot-info.bin", BOOT_INFO_AT)
        r2 = BOOT_INFO_AT
    args += ["-device", f"loader,file={os.path.abspath(ctx.loader)},cpu-num=0"]
    args += loader_parameters(case.load_at, case.mode, MACHINE_NUMBER, r2, fill_start, fill_end)

    booted = qemu_machine.run(args, work, QEMU_TIMEOUT[case.kernel])
    return Outcome(kernel_report.handoff_faults(booted, work, entry=case.entry,
                                                r1=MACHINE_NUMBER, r2=r2, tree=tree,
                                                tag_list=tags))


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
