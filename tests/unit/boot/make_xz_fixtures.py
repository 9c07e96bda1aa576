#!/usr/bin/python3
"""Writes the XZ front end's fixtures into DIR: a deterministic kernel-like
file of text, zeros, random bytes and ARM branch-with-link words, and three
streams of it made by the host xz: one with the boot image's options, one
with a CRC64 check and one with the x86 branch filter; and a payload as the
image holds it, the first stream followed by the little-endian size word.

usage: make_xz_fixtures.py DIR
"""
import os
import random
import struct
import subprocess
import sys

IMAGE_OPTIONS = ["--format=xz", "-T1", "--check=crc32", "--arm",
                 "--lzma2=preset=9e,dict=32MiB"]
STREAMS = {
    "xz_image_options.xz": IMAGE_OPTIONS,
    "xz_crc64.xz": ["--format=xz", "-T1", "--check=crc64", "--arm",
                    "--lzma2=preset=9e,dict=32MiB"],
    "xz_x86_filter.xz": ["--format=xz", "-T1", "--check=crc32", "--x86",
                         "--lzma2=preset=9e,dict=32MiB"],
}


def kernel_like(size):
    rng = random.Random(0x0b007)
    out = bytearray()
    while len(out) < size:
        kind = rng.randrange(4)
        if kind == 0:
            out += b"Orvex kernel text, compressible and repeated. " * rng.randint(1, 20)
        elif kind == 1:
            out += bytes(rng.randint(16, 2048))
        elif kind == 2:
            out += rng.randbytes(rng.randint(16, 1024))
        else:
            # Code: BL instructions (0xeb in the top byte) that the ARM
            # branch filter rewrites, mixed with other instruction words.
            for _ in range(rng.randint(8, 256)):
                word = (0xEB000000 | rng.getrandbits(24) if rng.random() < 0.4
                        else rng.choice((0xE1A00000, 0xE92D4010, 0xE8BD8010, 0xE3A00000))
                        | rng.getrandbits(4))
                out += struct.pack("<I", word)
    return bytes(out[:size])


def main(argv):
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    original = kernel_like(192 * 1024 + 13)
    with open(os.path.join(out_dir, "xz_original.bin"), "wb") as f:
        f.write(original)
    for name, options in STREAMS.items():
        stream = subprocess.run(["xz", *options, "-c"], input=original, check=True,
                                capture_output=True).stdout
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(stream)
        if options == IMAGE_OPTIONS:
            with open(os.path.join(out_dir, "xz_payload.bin"), "wb") as f:
                f.write(stream + struct.pack("<I", len(original)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
