"""A boot image cut short by its loader halts with its own message before it reads what is missing.

QEMU's -kernel loads the file cut inside the payload, where the payload size
word begins, just after the size word, inside the GOT at the start of the
data section, or one byte short of the file's end; the memory behind the cut
is whatever QEMU left there (zeros). Through the semihosting character output the boot must
read "\\n\\n", the truncation message and "\\n\\n -- System halted": no
"Uncompressing Orvex...", no kernel. On virt with the ARMv7-A image and on
versatilepb with the ARMv4 image."""
import collections
import os

import damaged_image
import images
import qemu_machine
from system_case import Outcome, fresh_directory

MESSAGE = "Boot image is truncated: the end of its data section is missing"

Cut = collections.namedtuple("Cut", "name length")
CUTS = [
    Cut("inside the payload", lambda s: (s["payload_start"] + s["payload_size_offset"]) // 2),
    Cut("at the size word", lambda s: s["payload_size_offset"]),
    Cut("just after the size word", lambda s: s["payload_end"]),
    Cut("inside the GOT", lambda s: (s["got_begin"] + s["got_end"]) // 2),
    Cut("one byte short", lambda s: s["data_end"] - 1),
]

Board = collections.namedtuple("Board", "name arch machine")
BOARDS = [
    Board("virt", "armv7-a", lambda: qemu_machine.Machine()),
    Board("versatilepb", "armv4",
          lambda: qemu_machine.Machine("versatilepb", "arm926", memory="128M")),
]


def run(ctx, board):
    name = f"truncated-image-{board.name}"
    image_dir, work = ctx.directories(name)
    image = images.build_image(ctx.build, image_dir, ctx.small_kernel, boot_putc="semihosting",
                               arch=board.arch)
    data = image.read()
    symbols = images.symbols(image.elf)
    faults = []
    for cut in CUTS:
        length = cut.length(symbols)
        cut_work = fresh_directory(os.path.join(work, str(length)))
        for fault in damaged_image.halt_faults(board.machine(), cut_work, data[:length],
                                               "\n\n" + MESSAGE + damaged_image.HALTED):
            faults.append(f"cut {cut.name} ({length:#x} of {len(data):#x} bytes): {fault}")
    return Outcome(faults)


TESTS = [(f"truncated-image-{board.name}", lambda ctx, board=board: run(ctx, board))
         for board in BOARDS]
