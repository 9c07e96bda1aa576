#!/usr/bin/python3
"""Builds one benchmark kernel: the linked bench kernel padded to SIZE bytes.

usage: make_kernel.py KIND LINKED.bin OUT.bin SIZE

KIND mixed: the test kernel's own padding (runs of text and of pseudo-random
bytes), through tests/kernel/finish_kernel.py.
KIND arm: real 32-bit ARM machine code, the armhf libraries of the cross
toolchain packages concatenated in a fixed order (shared objects, then
static archives, then the bare-metal compiler's run-time libraries), cut to
length. The header's size word and the CRC32 trailer are filled in as
finish_kernel.py does.
"""
import glob
import os
import struct
import subprocess
import sys
import zlib

SIZE_OFFSET = 0x0C
ARM_CODE_SOURCES = [
    "/usr/arm-linux-gnueabihf/lib/*.so*",
    "/usr/arm-linux-gnueabihf/lib/*.a",
    "/usr/lib/gcc-cross/arm-linux-gnueabihf/*/*.a",
    "/usr/lib/gcc/arm-none-eabi/*/*.a",
    "/usr/lib/gcc/arm-none-eabi/*/*/*.a",
    "/usr/lib/gcc/arm-none-eabi/*/*/*/*.a",
]


def arm_code(length):
    chunks, total = [], 0
    for pattern in ARM_CODE_SOURCES:
        for path in sorted(glob.glob(pattern)):
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                chunk = f.read()
            chunks.append(chunk)
            total += len(chunk)
            if total >= length:
                return b"".join(chunks)[:length]
    sys.exit(f"make_kernel: only {total} bytes of ARM code found, {length} needed")


def main():
    kind, linked, out, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4], 0)
    if kind == "mixed":
        finish = os.path.join(os.path.dirname(__file__), "..", "tests", "kernel", "finish_kernel.py")
        subprocess.run([sys.executable, finish, linked, out, str(size)], check=True)
        return
    if kind != "arm":
        sys.exit(f"make_kernel: unknown kind {kind}")
    code = bytearray(open(linked, "rb").read())
    image = code + arm_code(size - 4 - len(code))
    struct.pack_into("<I", image, SIZE_OFFSET, size)
    image += struct.pack("<I", zlib.crc32(image))
    with open(out, "wb") as f:
        f.write(image)


main()
