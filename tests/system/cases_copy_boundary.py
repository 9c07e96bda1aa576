"""A destination exactly at the decompressor heap's end + 16 KiB needs no self-copy; 4 KiB lower the image copies itself first.

The test loader enters the image in supervisor mode below a tree whose RAM
starts at 0x40400000 (destination 0x40408000), at the load address that
puts the heap's end + 16 KiB (run-time stack_top + 0x14000) exactly on the
destination, and 4 KiB higher (that close to the image its caches are
always deferred). Both must hand over soundly. The test kernel
dumps the words where the copy's GOT would lie (the copy begins at the
kernel's end + 0x900 rounded down to 256 and holds the image from
reloc_resume's 32-byte boundary on): after a copy they are the GOT fixed up
for the copy, without one the loader's fill pattern is still there."""
import collections
import os
import struct

import boot_contract
import images
import qemu_machine
from cases_test_loader import (GOT_WORDS, HEAP_WINDOW_DESTINATION, boot_with_tree,
                               destination_in_heap_tree)
from system_case import Outcome


# shift: how far above the exact boundary the image is loaded.
Case = collections.namedtuple("Case", "name shift copies")
CASES = [
    Case("loader-copy-boundary-exact", 0, False),
    Case("loader-copy-boundary-4k-below", 0x1000, True),
]


def run(ctx, case):
    image_dir, work = ctx.directories(case.name)
    image = images.build_image(ctx.build, image_dir, ctx.small_kernel)
    symbols = images.symbols(image.elf)
    destination = HEAP_WINDOW_DESTINATION
    load_at = destination - boot_contract.HEAP_SIZE - boot_contract.OVERLAP_MARGIN - symbols["stack_top"] + case.shift
    copy = boot_contract.copy_destination(destination, os.path.getsize(ctx.small_kernel))
    copy_base = load_at + copy - ((load_at + symbols["reloc_resume"]) & ~31)
    copy_got = copy_base + symbols["got_begin"]
    tree = destination_in_heap_tree(
        f"orvex-test,dump-memory = <{copy_got:#x} {4 * GOT_WORDS:#x}>;")
    faults = boot_with_tree(ctx, work, image, load_at, tree, destination)
    dump = os.path.join(work, "kernel-memory.bin")
    if not os.path.exists(dump):
        return Outcome(faults + ["the kernel wrote no dump of the copy's GOT"])
    with open(dump, "rb") as f:
        found = list(struct.unpack(f"<{GOT_WORDS}I", f.read()))
    if case.copies:
        linked = struct.unpack_from(f"<{GOT_WORDS}I", image.read(), symbols["got_begin"])
        wanted = [(link + copy_base) & 0xFFFFFFFF for link in linked]
        what = f"the GOT of a copy at {copy:#x}"
    else:
        wanted = [qemu_machine.FILL_PATTERN] * GOT_WORDS
        what = "the fill pattern (no copy)"
    if found != wanted:
        faults.append(f"at {copy_got:#x}: {' '.join(f'{w:#x}' for w in found)}; expected {what}")
    return Outcome(faults)


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
