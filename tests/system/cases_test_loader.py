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
memory start, or the rounding would pass the top of the address space: the
proposed memory start is then kept.

A destination above the image but inside its decompressor heap (or less
than 16 KiB above the heap's end) makes the image copy itself too: decoding
there would overwrite the decoder's own state."""
import collections
import os
import struct
import subprocess

import images
import kernel_report
import loaders
import qemu_machine
from system_case import QEMU_TIMEOUT, Outcome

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
    Case("loader-memory-near-top", "small_kernel", 0x4C000000, SVC,
         "memory_start/near_top.dts", 0x48008000),
]


def tag_list():
    """ATAG_CORE, ATAG_MEM (RAM as QEMU has it, which the image must not
    read), ATAG_NONE."""
    return struct.pack("<5I4I2I", 5, 0x54410001, 1, 4096, 0,
                       4, 0x54410002, 512 << 20, 0x40000000, 0, 0)


def loader_machine(ctx, work, image, load_at, boot_info, mode=SVC):
    """The test loader entering image at load_at in mode with r1 =
    MACHINE_NUMBER and r2 = boot_info (bytes placed at BOOT_INFO_AT; r2 = 0
    when None), the memory above the image filled."""
    machine = qemu_machine.Machine(memory=MEMORY).place(image.path, load_at)
    r2 = 0
    if boot_info is not None:
        path = os.path.join(work, "boot-info.bin")
        with open(path, "wb") as f:
            f.write(boot_info)
        machine.place(path, BOOT_INFO_AT)
        r2 = BOOT_INFO_AT
    fill_start = (load_at + os.path.getsize(image.path) + 31) // 32 * 32
    return loaders.test_loader(machine, ctx.loader, load_at, mode, IGNORED_R0, MACHINE_NUMBER, r2,
                               (fill_start, min(fill_start + FILL_SPAN, BOOT_INFO_AT)))


def boot_info(ctx, case, work):
    """(bytes placed at BOOT_INFO_AT or None, expected tree, expected tag list)."""
    if case.boot_info == "qemu-tree":
        tree = qemu_machine.Machine(memory=MEMORY).dump_tree(work, "qemu-dtb.bin")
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
    placed, tree, tags = boot_info(ctx, case, work)
    booted = loader_machine(ctx, work, image, case.load_at, placed, case.mode).run(
        work, QEMU_TIMEOUT[case.kernel])
    return Outcome(kernel_report.handoff_faults(booted, work, entry=case.entry,
                                                r1=MACHINE_NUMBER,
                                                r2=0 if placed is None else BOOT_INFO_AT,
                                                tree=tree, tag_list=tags))


def boot_with_tree(ctx, work, image, load_at, tree, entry):
    """The hand-off faults of a boot of the image entered at load_at with
    tree, where the kernel must start at entry."""
    booted = loader_machine(ctx, work, image, load_at, tree).run(work, QEMU_TIMEOUT["small_kernel"])
    return kernel_report.handoff_faults(booted, work, entry=entry, r1=MACHINE_NUMBER,
                                        r2=BOOT_INFO_AT, tree=tree)


HEAP_WINDOW_DESTINATION = 0x40408000     # RAM from 0x40400000 in the tree below


def destination_in_heap_tree(chosen=""):
    """RAM that starts at 0x40400000: with the image loaded below it the
    proposed start 0x40000000 lies in no region, so the destination is
    0x40408000. chosen: properties for "/chosen"."""
    source = ("/dts-v1/; / { #address-cells = <1>; #size-cells = <1>; chosen { " + chosen + " }; "
              "memory@40400000 { device_type = \"memory\"; reg = <0x40400000 0x1fc00000>; }; };")
    return subprocess.run(["dtc", "-q", "-I", "dts", "-O", "dtb"], input=source.encode(),
                          check=True, capture_output=True, timeout=30).stdout


def run_destination_in_heap(ctx):
    name = "loader-destination-in-heap"
    image_dir, work = ctx.directories(name)
    image = images.build_image(ctx.build, image_dir, ctx.small_kernel)
    stack_top = images.symbols(image.elf)["stack_top"]
    # stack_top lands 4 KiB below the destination, so the kernel would be
    # decoded into the first bytes of the heap.
    load_at = (HEAP_WINDOW_DESTINATION - 0x1000 - stack_top) & ~0xFFF
    return Outcome(boot_with_tree(ctx, work, image, load_at, destination_in_heap_tree(),
                                  HEAP_WINDOW_DESTINATION))


GOT_WORDS = 10


def run_got_fixed_up(ctx):
    """After the fix-up every GOT word holds its link-time value plus the
    relocation delta (the load address: the image is linked at 0 and does
    not copy itself here). The kernel dumps the GOT that the tree names."""
    name = "loader-got-fixed-up"
    load_at = 0x40200000
    image_dir, work = ctx.directories(name)
    image = images.build_image(ctx.build, image_dir, ctx.small_kernel)
    got = images.symbols(image.elf)["got_begin"]
    with open(os.path.join(ctx.fixtures, "memory_above_image.dts")) as f:
        source = f.read()
    request = (f"chosen {{ orvex-test,dump-memory = <{load_at + got:#x} {4 * GOT_WORDS:#x}>; }};")
    source = source[:source.rindex("};")] + request + "\n};\n"
    tree = subprocess.run(["dtc", "-q", "-I", "dts", "-O", "dtb"], input=source.encode(),
                          check=True, capture_output=True, timeout=30).stdout
    faults = boot_with_tree(ctx, work, image, load_at, tree, 0x48008000)
    dump = os.path.join(work, "kernel-memory.bin")
    if not os.path.exists(dump):
        return Outcome(faults + ["the kernel wrote no dump of the GOT"])
    with open(dump, "rb") as f:
        fixed = struct.unpack(f"<{GOT_WORDS}I", f.read())
    linked = struct.unpack_from(f"<{GOT_WORDS}I", image.read(), got)
    for index, (word, link) in enumerate(zip(fixed, linked)):
        if word != (link + load_at) & 0xFFFFFFFF:
            faults.append(f"GOT word {index} = {word:#x} after the fix-up, expected "
                          f"{link:#x} + {load_at:#x}")
    return Outcome(faults)


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
TESTS.append(("loader-destination-in-heap", run_destination_in_heap))
TESTS.append(("loader-got-fixed-up", run_got_fixed_up))
