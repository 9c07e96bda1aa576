#!/usr/bin/python3
"""Turns the linked test kernel into its image: appends deterministic padding
(runs of text and of pseudo-random bytes, so the payload is neither trivially
compressible nor incompressible) up to the requested size, records the size
in the header word at 0x0c and appends the CRC32 of everything before the
trailer word. With --compressible the random runs are rare, so that a very
large kernel stays quick to compress and to decode.

usage: finish_kernel.py [--compressible] LINKED.bin OUT.bin SIZE   (SIZE 0: no padding)
"""
import random
import struct
import sys
import zlib

MAGIC = 0x4B545652
MAGIC_OFFSET = 0x08
SIZE_OFFSET = 0x0C


def padding(length, random_share):
    rng = random.Random(0x0E7E5)
    text = b"Orvex test kernel padding: compressible text between random runs. "
    chunks, total = [], 0
    while total < length:
        run = rng.randint(64, 64 * 1024)
        repeated = (text * (run // len(text) + 1))[:run]
        chunk = rng.randbytes(run) if rng.random() < random_share else repeated
        chunks.append(chunk)
        total += run
    return b"".join(chunks)[:length]


def main():
    arguments = sys.argv[1:]
    random_share = 0.5
    if arguments[:1] == ["--compressible"]:
        arguments, random_share = arguments[1:], 0.02
    linked, out, size = arguments[0], arguments[1], int(arguments[2], 0)
    code = bytearray(open(linked, "rb").read())
    if struct.unpack_from("<I", code, MAGIC_OFFSET)[0] != MAGIC:
        sys.exit(f"finish_kernel: {linked} does not start with the test kernel header")
    body = len(code)
    total = max(size, body + 4)
    if total % 4:
        sys.exit(f"finish_kernel: size {total} is not a multiple of 4")
    image = code + padding(total - 4 - body, random_share)
    struct.pack_into("<I", image, SIZE_OFFSET, total)
    image += struct.pack("<I", zlib.crc32(image))
    open(out, "wb").write(image)


main()
