"""Builds the boot images the system tests boot (through make, each in its
own IMAGE_DIR) and finds places in them to damage."""
import os
import struct
import subprocess
import sys

MAKE = os.environ.get("MAKE", "make")
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "image"))
from check_image import link_symbols as symbols  # noqa: E402  (the image checker's reader)


class Image:
    def __init__(self, directory):
        self.path = os.path.join(directory, "orvex-boot.img")
        self.elf = os.path.join(directory, "orvex-boot.elf")

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()


def build_image(build, directory, kernel, boot_putc="silent", arch="armv7-a", bss_size=0):
    """make image around kernel into directory (BUILD=build for the shared
    objects); raises with make's output when the build fails."""
    done = subprocess.run([MAKE, "--no-print-directory", "-C", REPOSITORY, "image",
                           f"BUILD={build}", f"KERNEL={kernel}", f"KERNEL_BSS_SIZE={bss_size}",
                           f"IMAGE_DIR={directory}", f"BOOT_PUTC={boot_putc}", f"ARCH={arch}"],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise RuntimeError("make image failed:\n" + (done.stdout + done.stderr)[-3000:])
    return Image(directory)


def read_multibyte(data, offset):
    """An XZ variable-length integer: (value, offset after it)."""
    value, shift = 0, 0
    while True:
        byte = data[offset]
        offset += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, offset


def block_check_offset(stream):
    """Offset, inside an XZ stream of one block with a CRC32 check, of the
    block's stored CRC32 of the decoded data. Damaging it leaves the data
    decodable, so the decoder writes exactly the kernel's size and then
    fails the check."""
    backward_size = (struct.unpack_from("<I", stream, len(stream) - 8)[0] + 1) * 4
    index = len(stream) - 12 - backward_size
    if stream[index] != 0:
        raise ValueError("no XZ index where the stream footer points")
    records, offset = read_multibyte(stream, index + 1)
    if records != 1:
        raise ValueError(f"the payload stream has {records} blocks, not 1")
    unpadded, _ = read_multibyte(stream, offset)
    check = 12 + (unpadded - 4 + 3) // 4 * 4     # after the stream header
    if check + 4 != index:
        raise ValueError("the block does not end where the index begins")
    return check
