"""A payload size word that disagrees with the kernel never lets the decoder write where the image did not make room.

The word lies outside the XZ stream's checks. A 1 MiB test kernel is booted
through QEMU's -kernel: the image at RAM + 0x10000, the kernel destination
RAM + 0x8000, so that the kernel as the word states it either ends below
the code that decodes it or makes the image copy itself above that end.
With the word at half the kernel, 40 KiB or 8 KiB the decoder stops once it
has written that many bytes and the boot halts with "XZ-compressed data is
corrupt". A word that puts the kernel's end past 4 GiB (0xfffffff0), or the
image's copy past it, halts before decoding with a message of its own. A
word 1 MiB larger than the kernel boots it soundly."""
import collections
import os
import struct
import subprocess
import sys

import boot_contract
import damaged_image
import images
import kernel_report
import qemu_machine
from system_case import QEMU_TIMEOUT, Outcome

KERNEL_SIZE = 1 << 20
FINISH_KERNEL = os.path.join(images.REPOSITORY, "tests", "kernel", "finish_kernel.py")
DESTINATION = qemu_machine.RAM_BASE["virt"] + boot_contract.KERNEL_TEXT_OFFSET
QEMU_TREE_AT = 0x48000000           # where -kernel puts QEMU's tree with 256 MiB of RAM
HALTED = damaged_image.HALTED
CORRUPT = "Uncompressing Orvex...\n\nXZ-compressed data is corrupt" + HALTED

Case = collections.namedtuple("Case", "name word expected")
CASES = [
    Case("size-word-half", KERNEL_SIZE // 2, CORRUPT),
    Case("size-word-40k", 40 << 10, CORRUPT),
    Case("size-word-8k", 8 << 10, CORRUPT),
    Case("size-word-past-4gib", 0xFFFFFFF0,
         "\n\nPayload size word puts the kernel's end beyond 4 GiB" + HALTED),
    Case("size-word-no-room-for-copy", 0xFFFF0000 - DESTINATION,
         "\n\nNo room below 4 GiB to move the boot image above the kernel" + HALTED),
    Case("size-word-larger", KERNEL_SIZE + (1 << 20), None),    # boots
]


def one_mib_kernel(ctx, directory):
    """The test kernel padded to 1 MiB, finished from the same link as the
    small one."""
    linked = os.path.join(os.path.dirname(ctx.small_kernel), "linked.bin")
    kernel = os.path.join(directory, "kernel-1mib.bin")
    os.makedirs(directory, exist_ok=True)
    subprocess.run([sys.executable, FINISH_KERNEL, linked, kernel, str(KERNEL_SIZE)],
                   check=True, capture_output=True, timeout=60)
    return kernel


def run(ctx, case):
    image_dir, work = ctx.directories(case.name)
    kernel = one_mib_kernel(ctx, os.path.dirname(image_dir))
    image = images.build_image(ctx.build, image_dir, kernel, boot_putc="semihosting")
    data = bytearray(image.read())
    struct.pack_into("<I", data, images.symbols(image.elf)["payload_size_offset"], case.word)
    if case.expected is not None:
        return Outcome(damaged_image.halt_faults(qemu_machine.Machine(), work, data, case.expected))
    machine = qemu_machine.Machine().kernel(damaged_image.write(work, data))
    tree = machine.dump_tree(work, "qemu-dtb.bin")
    booted = machine.run(work, QEMU_TIMEOUT["small_kernel"])
    return Outcome(kernel_report.handoff_faults(booted, work, entry=DESTINATION, r1=0xFFFFFFFF,
                                                r2=QEMU_TREE_AT, tree=tree))


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
