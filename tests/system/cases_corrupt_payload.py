"""A damaged payload halts the boot with the decoder's message and never enters the kernel.

Through the semihosting character output: a wrong stored CRC32 of the
decoded data reads "XZ-compressed data is corrupt", a wrong magic "Input is
not in the XZ format (wrong magic bytes)". Only bytes that cannot make the
decoder write past the kernel's size are damaged."""
import collections
import os

import images
import kernel_report
import qemu_machine
from system_case import QEMU_TIMEOUT, Outcome

HALTED = "\n\n -- System halted"
Case = collections.namedtuple("Case", "name damaged_offset message")


def block_check(image, symbols):
    """The block's stored CRC32: the data still decodes in full first."""
    stream = image[symbols["payload_start"]:symbols["payload_end"] - 4]
    return symbols["payload_start"] + images.block_check_offset(stream)


def magic(image, symbols):
    return symbols["payload_start"]


CASES = [
    Case("corrupt-block-check", block_check, "XZ-compressed data is corrupt"),
    Case("corrupt-magic", magic, "Input is not in the XZ format (wrong magic bytes)"),
]


def run(ctx, case):
    image_dir, work = ctx.directories(case.name)
    image = images.build_image(ctx.build, image_dir, ctx.small_kernel, boot_putc="semihosting")
    data = bytearray(image.read())
    data[case.damaged_offset(data, images.symbols(image.elf))] ^= 0x55
    damaged = os.path.join(work, "damaged.img")
    with open(damaged, "wb") as f:
        f.write(data)

    args = qemu_machine.machine_args() + ["-kernel", damaged]
    booted = qemu_machine.run(args, work, QEMU_TIMEOUT["small_kernel"], stop_text=HALTED)
    expected = "Uncompressing Orvex..." + "\n\n" + case.message + HALTED
    faults = []
    if kernel_report.BANNER in booted.console:
        faults.append("the kernel was entered")
    if booted.console != expected:
        faults.append(f"console {booted.console[-200:]!r} ({booted.describe()}), "
                      f"expected {expected!r}")
    return Outcome(faults)


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
