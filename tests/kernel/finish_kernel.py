#!/usr/bin/python3
"""Turns the linked test kernel into its image: appends deterministic padding
(runs of text and of pseudo-random bytes, so the payload is neither trivially
compressible nor incompressible) up to the requested size, records the size
in the header word at 0x0c and appends the CRC32 of everything before the
trailer word.

usage: finish_kernel.py LINKED.bin OUT.bin SIZE   (SIZE 0: no padding)
"""
import random
import struct
import sys
import zlib

MAGIC = 0x4B545652
MAGIC_OFFSET = 0x08
SIZE_OFFSET = 0x0C


def padding(length):
    rng = random.Random(0x0E7E5)
    text = b"Orvex test kernel padding: compressible text between random runs. "
    chunks, total = [], 0
    while total < length:
        run = rng.randint(64, 64 * 1024)
        chunk = rng.randbytes(run) if rng.random() < 0.5 else (text * (run // len(text) + 1))[:run]
        chunks.append(chunk)
        total += run
    return b"".join(chunks)[:length]


def main():
    linked, out, size = sys.argv[1], sys.argv[2], int(sys.argv[3], 0)
    code = bytearray(open(linked, "rb").read())
    if struct.unpack_from("<I", code, MAGIC_OFFSET)[0] != MAGIC:
        sys.exit(f"finish_kernel: {linked} does not start with the test kernel header")
    body = len(code)
    total = max(size, body + 4)
    if total % 4:
        sys.exit(f"finish_kernel: size {total} is not a multiple of 4")
    image = code + padding(total - 4 - body)
    struct.pack_into("<I", image, SIZE_OFFSET, total)
    image += struct.pack("<I", zlib.crc32(image))
    open(out, "wb").write(image)


main()
