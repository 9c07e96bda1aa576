"""Reads the pieces of the image's file out of its GNU ld link map: every
input section, linker-script data statement and fill, with its address,
size and origin, for the output sections that the file holds."""
import re

FILE_SECTIONS = (".text", ".data")
OUTPUT = re.compile(r"^(\.\S+)\s+0x[0-9a-f]+\s+0x[0-9a-f]+")
OUTPUT_NAME_ONLY = re.compile(r"^(\.\S+)$")
INPUT = re.compile(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+) (\S.*)$")
NAME_ONLY = re.compile(r"^ (\S+)$")
CONTINUED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+) (\S.*)$")
STATEMENT = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+) (LONG|SHORT|BYTE|QUAD)\b")
FILL = re.compile(r"^ \*fill\*\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)")


class Piece:
    def __init__(self, section, address, size, origin):
        self.section = section      # input section name, "*fill*" or the statement
        self.address = address
        self.size = size
        self.origin = origin        # object file path, or "linker script"


def pieces(map_path):
    lines = open(map_path).read().split("\n")
    start = lines.index("Linker script and memory map")
    output, pending, found = None, None, []
    for line in lines[start + 1:]:
        header = OUTPUT.match(line) or OUTPUT_NAME_ONLY.match(line)
        if header:
            output, pending = header.group(1), None
            continue
        if output not in FILE_SECTIONS:
            continue
        if m := FILL.match(line):
            found.append(Piece("*fill*", int(m.group(1), 16), int(m.group(2), 16), "fill"))
        elif m := STATEMENT.match(line):
            found.append(Piece(m.group(3), int(m.group(1), 16), int(m.group(2), 16),
                               "linker script"))
        elif m := INPUT.match(line):
            found.append(Piece(m.group(1), int(m.group(2), 16), int(m.group(3), 16),
                               m.group(4).strip()))
        elif pending and (m := CONTINUED.match(line)):
            found.append(Piece(pending, int(m.group(1), 16), int(m.group(2), 16),
                               m.group(3).strip()))
            pending = None
            continue
        elif m := NAME_ONLY.match(line):
            pending = m.group(1)
            continue
        pending = None
    return [p for p in found if p.size > 0]
