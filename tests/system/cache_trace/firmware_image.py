"""Where UEFI firmware loaded the boot image, found while the EFI stub runs.

A write watchpoint on the serial port's data register stops the CPU at
each character the firmware prints. Once the stub's first message shows on
the firmware console the image is loaded and has not yet reached
loader_reentry. The firmware's debug image table then lists the loaded
images: it is a configuration table of the system table, which the EFI
system-table pointer (signature "IBI SYST", on a 4 MiB boundary of RAM)
locates; the image whose memory begins with the boot image's first bytes is
the one."""
import os
import struct
import time

import qemu_machine

UART_DATA = 0x09000000          # the virt machine's PL011 data register
STUB_PREFIX = b"EFI stub: "
SYSTEM_TABLE_POINTER = b"IBI SYST"
POINTER_ALIGNMENT = 4 << 20
# EFI_DEBUG_IMAGE_INFO_TABLE_GUID 49152e77-1ada-4764-b7a2-7afefed95e8b, as stored.
DEBUG_IMAGE_INFO_TABLE = bytes.fromhex("772e1549da1a6447b7a27afefed95e8b")
SYSTEM_TABLE_ENTRIES = 64       # NumberOfTableEntries, then ConfigurationTable
LOADED_IMAGE_BASE = 32          # ImageBase in EFI_LOADED_IMAGE_PROTOCOL (32-bit)


def wait_for_stub(client, workdir, timeout):
    """Runs the firmware, one printed character at a time, until the stub's
    first message has begun; the CPU is left stopped there."""
    serial = os.path.join(workdir, qemu_machine.SERIAL)
    deadline = time.monotonic() + timeout
    while True:
        client.set_write_watchpoint(UART_DATA, 4)
        client.cont(max(deadline - time.monotonic(), 0.1))
        client.clear_write_watchpoint(UART_DATA, 4)
        client.step()                   # the store itself
        if STUB_PREFIX in qemu_machine.read_text(serial).encode("latin-1"):
            return


def image_base(client, ram_start, ram_size, first_bytes):
    """The address at which the firmware loaded the image that begins with
    first_bytes."""
    system_table = None
    for pointer in range(ram_start, ram_start + ram_size, POINTER_ALIGNMENT):
        if client.read(pointer, 8) == SYSTEM_TABLE_POINTER:
            system_table = struct.unpack("<Q", client.read(pointer + 8, 8))[0]
    if system_table is None:
        raise RuntimeError("no EFI system-table pointer in RAM")
    count, tables = struct.unpack("<II", client.read(system_table + SYSTEM_TABLE_ENTRIES, 8))
    for index in range(count):
        entry = client.read(tables + 20 * index, 20)
        if entry[:16] == DEBUG_IMAGE_INFO_TABLE:
            header = struct.unpack_from("<I", entry, 16)[0]
            break
    else:
        raise RuntimeError("the firmware installed no debug image table")
    _, size, infos = struct.unpack("<III", client.read(header, 12))
    for index in range(size):
        info = struct.unpack("<I", client.read(infos + 4 * index, 4))[0]
        if not info:
            continue
        loaded_image = struct.unpack("<I", client.read(info + 4, 4))[0]
        base = struct.unpack("<I", client.read(loaded_image + LOADED_IMAGE_BASE, 4))[0]
        if client.read(base, len(first_bytes)) == first_bytes:
            return base
    raise RuntimeError("no loaded image holds the boot image's first bytes")
