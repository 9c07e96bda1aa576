"""A damaged payload halts the boot with the decoder's message and never enters the kernel.

Through the semihosting character output: a wrong stored CRC32 of the
decoded data reads "XZ-compressed data is corrupt", a wrong magic "Input is
not in the XZ format (wrong magic bytes)". Only bytes that cannot make the
decoder write past the kernel's size are damaged."""
import collections

import damaged_image
import images
import qemu_machine
from system_case import Outcome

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
    expected = "Uncompressing Orvex..." + "\n\n" + case.message + damaged_image.HALTED
    return Outcome(damaged_image.halt_faults(qemu_machine.Machine(), work, data, expected))


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
