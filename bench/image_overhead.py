"""Bytes of a boot image that are not payload, by subsystem and by object,
from its link map."""
import os

import link_map

SUBSYSTEMS = ["boot", "efi", "lib", "libfdt", "xz", "header and table", "zeros to 0x1000",
              "zeros to .data", "other padding"]
HEADER_END = 0x140          # the linker script's header words end here; code starts at 0x1000


def object_name(origin):
    """build/obj/<config>/boot/startup.S.o -> boot/startup.S"""
    parts = origin.split("/")
    for i, part in enumerate(parts):
        if part in ("boot", "efi", "lib", "libfdt", "xz") and i > 0 and parts[i - 1] != "bench":
            name = "/".join(parts[i:])
            return name[:-2] if name.endswith(".o") else name
    return origin


def subsystem(name):
    return name.split("/")[0]


def overhead(image, map_path):
    """(total, {subsystem: bytes}, {object: bytes}) of the bytes that are not
    the payload (the XZ stream and its size word)."""
    by_object = {}
    payload = 0
    for piece in link_map.pieces(map_path):
        if piece.origin.endswith("payload.o"):
            payload += piece.size
        elif piece.origin in ("fill", "linker script"):
            continue
        else:
            name = object_name(piece.origin)
            by_object[name] = by_object.get(name, 0) + piece.size
    total = os.path.getsize(image) - payload
    by_subsystem = dict.fromkeys(SUBSYSTEMS, 0)
    for name, size in by_object.items():
        by_subsystem[subsystem(name)] += size
    by_subsystem["header and table"] = header_and_table(map_path)
    by_subsystem["zeros to 0x1000"] = 0x1000 - HEADER_END
    by_subsystem["zeros to .data"] = data_alignment(map_path)
    by_subsystem["other padding"] = total - sum(by_subsystem.values())
    return total, by_subsystem, by_object


def data_alignment(map_path):
    """Zeros from the payload's end up to the 4 KiB-aligned data section."""
    pieces = link_map.pieces(map_path)
    payload_end = max(p.address + p.size for p in pieces if p.origin.endswith("payload.o"))
    data_start = min(p.address for p in pieces if p.address >= payload_end and p.origin != "fill")
    return data_start - payload_end


def header_and_table(map_path):
    """The linker script's own words: boot-image header, PE/COFF header,
    boot-image table and guard word."""
    return sum(p.size for p in link_map.pieces(map_path) if p.origin == "linker script")
