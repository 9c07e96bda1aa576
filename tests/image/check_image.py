#!/usr/bin/python3
"""Checks a built boot image against its link: every header word, the PE/COFF
header (read with pefile, as a firmware loader would, and byte by byte), the
boot-image table, the payload and its size word, and the data section.

usage: check_image.py [--summary | --layout] IMAGE ELF
Exits 1 and lists every mismatch when the image is not as its link says.
"""
import lzma
import struct
import sys
import zlib

import pefile

from elf_symbols import symbol_table

NOP = 0xE320F000
# The EFI stub's initialised globals, which the data section holds after
# the GOT; the firmware is handed the two GUIDs there by address.
EFI_STUB_DATA = ("runtime_virt_base", "system_table", "flat_runtime_mapping", "video_request",
                 "framebuffer_table_guid", "cpu_state_table_guid", "cpu_state", "log_threshold",
                 "no_initrd", "no_virtual_map", "early_pci_dma_off")


def link_symbols(elf):
    """{name: address} of the link's symbols."""
    return {name: value for name, (value, _, _) in symbol_table(elf).items()}


def align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def heap_end(sym):
    """The end of the decompressor heap above stack_top."""
    return sym["stack_top"] + sym["decompressor_heap_size"]


def data_virtual_size(sym):
    """The ".data" VirtualSize: the section reaches over data, bss, stack and
    heap, rounded up to 0x200."""
    return align_up(heap_end(sym) - sym["data_start"], 0x200)


class Checker:
    def __init__(self, image, symbols):
        self.image = image
        self.sym = symbols
        self.faults = []

    def expect(self, what, actual, expected):
        if actual != expected:
            self.faults.append(f"{what}: {actual:#x} where {expected:#x} was expected"
                               if isinstance(actual, int) and isinstance(expected, int)
                               else f"{what}: {actual!r} where {expected!r} was expected")

    def word(self, offset):
        return struct.unpack_from("<I", self.image, offset)[0]

    def half(self, offset):
        return struct.unpack_from("<H", self.image, offset)[0]

    def derived(self):
        return self.sym["data_start"], data_virtual_size(self.sym)

    def check_header(self):
        s = self.sym
        words = [0xE2255A4D, 0xE2255A4D] + [0xE1A00000] * 6 + [0xEA0003F6,
                 0x016F2818, 0, s["data_end"], 0x04030201, 0x45454545,
                 s["table_offset"], 0x40]
        for i, expected in enumerate(words):
            self.expect(f"header word at {4 * i:#x}", self.word(4 * i), expected)
        self.expect("image bytes 0..1", self.image[0:2], b"MZ")
        self.expect("endianness bytes", self.image[0x30:0x34], b"\x01\x02\x03\x04")
        # The branch at 0x20 must land on boot_entry.
        branch = self.word(0x20)
        target = 0x20 + 8 + ((branch & 0xFFFFFF) << 2)
        self.expect("branch target of the word at 0x20", target, s["boot_entry"])
        self.expect("boot_entry", s["boot_entry"], 0x1000)

    def check_pe_bytes(self):
        s = self.sym
        data_start, vsize = self.derived()
        code_size = data_start - 0x1000
        fields = [  # (offset, width, expected, name)
            (0x40, 4, 0x00004550, "Signature"), (0x44, 2, 0x01C2, "Machine"),
            (0x46, 2, 2, "NumberOfSections"), (0x48, 4, 0, "TimeDateStamp"),
            (0x4C, 4, 0, "PointerToSymbolTable"), (0x50, 4, 0, "NumberOfSymbols"),
            (0x54, 2, 0x90, "SizeOfOptionalHeader"), (0x56, 2, 0x0306, "Characteristics"),
            (0x58, 2, 0x010B, "Magic"), (0x5A, 2, 0x1402, "linker version"),
            (0x5C, 4, code_size, "SizeOfCode"), (0x60, 4, vsize, "SizeOfInitializedData"),
            (0x64, 4, 0, "SizeOfUninitializedData"),
            (0x68, 4, s["loader_entry"], "AddressOfEntryPoint"),
            (0x6C, 4, 0x1000, "BaseOfCode"), (0x70, 4, data_start, "BaseOfData"),
            (0x74, 4, 0, "ImageBase"), (0x78, 4, 0x1000, "SectionAlignment"),
            (0x7C, 4, 0x200, "FileAlignment"), (0x80, 4, 0, "OS version"),
            (0x84, 4, 1, "image version"), (0x88, 4, 0, "subsystem version"),
            (0x8C, 4, 0, "Win32VersionValue"), (0x90, 4, data_start + vsize, "SizeOfImage"),
            (0x94, 4, 0x1000, "SizeOfHeaders"), (0x98, 4, 0, "CheckSum"),
            (0x9C, 2, 10, "Subsystem"), (0x9E, 2, 0, "DllCharacteristics"),
            (0xB0, 4, 0, "LoaderFlags"), (0xB4, 4, 6, "NumberOfRvaAndSizes"),
        ]
        for offset, width, expected, name in fields:
            actual = self.word(offset) if width == 4 else self.half(offset)
            self.expect(f"PE {name} at {offset:#x}", actual, expected)
        for offset in range(0xA0, 0xB0, 4):
            self.expect(f"PE stack/heap word at {offset:#x}", self.word(offset), 0)
        self.expect("PE data directories", self.image[0xB8:0xE8], bytes(48))
        sections = [
            (0xE8, b".text\0\0\0", code_size, 0x1000, code_size, 0x1000, 0x60000020),
            (0x110, b".data\0\0\0", vsize, data_start, s["data_end"] - data_start,
             data_start, 0xC0000040),
        ]
        for offset, name, vsz, va, raw, ptr, flags in sections:
            label = name.rstrip(b"\0").decode()
            self.expect(f"section {label} name", self.image[offset:offset + 8], name)
            got = struct.unpack_from("<IIII", self.image, offset + 8)
            self.expect(f"section {label} VirtualSize", got[0], vsz)
            self.expect(f"section {label} VirtualAddress", got[1], va)
            self.expect(f"section {label} SizeOfRawData", got[2], raw)
            self.expect(f"section {label} PointerToRawData", got[3], ptr)
            self.expect(f"section {label} relocation and line fields",
                        self.image[offset + 24:offset + 36], bytes(12))
            self.expect(f"section {label} Characteristics", self.word(offset + 36), flags)
        self.expect("no-op word at 0x138", self.word(0x138), NOP)
        self.expect("no-op word at 0x13c", self.word(0x13C), NOP)
        self.expect("zero fill 0x140..0x1000", self.image[0x140:0x1000] == bytes(0xEC0), True)
        self.expect("SizeOfImage multiple of 0x200", (data_start + vsize) % 0x200, 0)

    def check_pe_reader(self):
        """What a real PE reader sees."""
        data_start, vsize = self.derived()
        pe = pefile.PE(data=bytes(self.image), fast_load=False)
        self.expect("pefile e_lfanew", pe.DOS_HEADER.e_lfanew, 0x40)
        self.expect("pefile Machine", pe.FILE_HEADER.Machine, 0x1C2)
        self.expect("pefile relocations stripped", pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED, False)
        self.expect("pefile executable", pe.FILE_HEADER.IMAGE_FILE_EXECUTABLE_IMAGE, True)
        oh = pe.OPTIONAL_HEADER
        self.expect("pefile Subsystem", oh.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_EFI_APPLICATION"])
        self.expect("pefile AddressOfEntryPoint", oh.AddressOfEntryPoint, self.sym["loader_entry"])
        self.expect("pefile entry point is ARM code (bit 0 clear)", oh.AddressOfEntryPoint & 1, 0)
        self.expect("pefile SizeOfImage", oh.SizeOfImage, data_start + vsize)
        # The firmware allocates the heap with the image: the PE image covers
        # [.data start, stack_top + heap size) and ends within 0x200 of it.
        data = pe.sections[-1]
        end = heap_end(self.sym)
        self.expect("pefile .data reaches the heap's end",
                    data.VirtualAddress + data.Misc_VirtualSize >= end, True)
        self.expect("pefile SizeOfImage ends in the 0x200 after the heap",
                    end <= oh.SizeOfImage < end + 0x200, True)
        self.expect("pefile imports", hasattr(pe, "DIRECTORY_ENTRY_IMPORT"), False)
        self.expect("pefile exports", hasattr(pe, "DIRECTORY_ENTRY_EXPORT"), False)
        self.expect("pefile base relocations", hasattr(pe, "DIRECTORY_ENTRY_BASERELOC"), False)
        names = [sec.Name.rstrip(b"\0") for sec in pe.sections]
        self.expect("pefile sections", names, [b".text", b".data"])
        for sec in pe.sections:
            raw = pe.get_data(sec.VirtualAddress, sec.SizeOfRawData)
            self.expect(f"pefile {sec.Name.rstrip(bytes(1)).decode()} maps at its file offset",
                        raw == bytes(self.image[sec.PointerToRawData:
                                                sec.PointerToRawData + sec.SizeOfRawData]), True)
            self.expect(f"pefile {sec.Name.rstrip(bytes(1)).decode()} VA equals file offset",
                        sec.VirtualAddress, sec.PointerToRawData)

    def check_table(self):
        s = self.sym
        t = s["table_offset"]
        self.expect("table_offset alignment", t % 4, 0)
        self.expect("table directly after the code", t, align_up(s["code_end"], 4))
        words = [struct.unpack_from("<I", self.image, t + 4 * i)[0] for i in range(7)]
        expected = [6, 0x5A534C4B, s["payload_size_offset"], s["kernel_bss_size"],
                    s["kernel_text_offset"], s["decompressor_heap_size"], 0]
        for i, (actual, want) in enumerate(zip(words, expected)):
            self.expect(f"boot-image table word {i}", actual, want)
        self.expect("KLSZ tag bytes", self.image[t + 4:t + 8], b"KLSZ")

    def check_payload(self):
        s = self.sym
        start, end = s["payload_start"], s["payload_end"]
        stream = bytes(self.image[start:end - 4])
        self.expect("payload_size_offset", s["payload_size_offset"], end - 4)
        self.expect("stream header magic", stream[:6], b"\xfd7zXZ\0")
        self.expect("stream flags (CRC32 check)", stream[6:8], b"\x00\x01")
        self.expect("stream header CRC32", struct.unpack_from("<I", stream, 8)[0],
                    zlib.crc32(stream[6:8]))
        block = stream[12:24]
        self.expect("block header size byte", block[0], 0x02)
        self.expect("block flags (two filters, no sizes)", block[1], 0x01)
        self.expect("filter 1: ARM BCJ without properties", block[2:4], b"\x07\x00")
        self.expect("filter 2: LZMA2 with one property byte", block[4:6], b"\x21\x01")
        self.expect("block header padding", block[7], 0)
        self.expect("block header CRC32", struct.unpack_from("<I", block, 8)[0],
                    zlib.crc32(block[:8]))
        self.expect("stream footer magic", stream[-2:], b"YZ")
        self.expect("stream footer flags", stream[-4:-2], b"\x00\x01")
        index_size = (struct.unpack_from("<I", stream, len(stream) - 8)[0] + 1) * 4
        index = stream[len(stream) - 12 - index_size:len(stream) - 12]
        self.expect("index indicator and record count (one block)", index[:2], b"\x00\x01")
        kernel = lzma.decompress(stream, format=lzma.FORMAT_XZ)
        size_word = struct.unpack_from("<I", self.image, end - 4)[0]
        self.expect("payload size word equals the decoded size", size_word, len(kernel))
        self.kernel_size = len(kernel)
        self.kernel_crc = zlib.crc32(kernel)

    def check_data(self):
        s = self.sym
        data_start = s["data_start"]
        self.expect(".data start is the next 4 KiB boundary after the size word", data_start,
                    align_up(s["payload_end"], 0x1000))
        self.expect("zero fill before .data",
                    self.image[s["payload_end"]:data_start] == bytes(data_start - s["payload_end"]),
                    True)
        self.expect("GOT at .data start", s["got_begin"], data_start)
        self.expect("GOT words", s["got_end"] - s["got_begin"], 40)
        outside = [name for name in EFI_STUB_DATA
                   if not s["got_end"] <= s[name] < s["image_end_mark"]]
        self.expect("EFI stub data between the GOT and the end mark", outside, [])
        self.expect("data_end - .data start multiple of 0x200", (s["data_end"] - data_start) % 0x200, 0)
        self.expect("file ends at data_end", len(self.image), s["data_end"])
        self.expect("bss_begin", s["bss_begin"], s["data_end"])
        self.expect("boot stack size", s["stack_top"] - s["bss_end"], s["boot_stack_size"])
        self.expect("stack_top alignment", s["stack_top"] % 8, 0)

    def run(self):
        for check in (self.check_header, self.check_pe_bytes, self.check_pe_reader,
                      self.check_table, self.check_payload, self.check_data):
            try:
                check()
            except (KeyError, struct.error, lzma.LZMAError, pefile.PEFormatError) as e:
                self.faults.append(f"{check.__name__}: {type(e).__name__}: {e}")
        return self.faults


def layout(sym, image_size, kernel_size):
    data_start = sym["data_start"]
    rows = [
        ("boot-image header", 0, 0x40), ("PE/COFF header", 0x40, 0x138),
        ("code", 0x1000, sym["table_offset"]),
        ("boot-image table, guard", sym["table_offset"], sym["table_offset"] + 0x20),
        ("read-only data", sym["table_offset"] + 0x20, sym["payload_start"]),
        ("payload (XZ stream)", sym["payload_start"], sym["payload_size_offset"]),
        ("payload size word", sym["payload_size_offset"], sym["payload_end"]),
        ("data section", data_start, sym["data_end"]),
        ("bss", sym["bss_begin"], sym["bss_end"]),
        ("boot stack", sym["bss_end"], sym["stack_top"]),
        ("decompressor heap", sym["stack_top"], heap_end(sym)),
        ("PE image (SizeOfImage)", 0, data_start + data_virtual_size(sym)),
    ]
    lines = [f"{'what':28} {'from':>10} {'to':>10} {'bytes':>10}"]
    for name, lo, hi in rows:
        lines.append(f"{name:28} {lo:#10x} {hi:#10x} {hi - lo:10d}")
    overhead = image_size - (sym["payload_end"] - sym["payload_start"])
    lines.append(f"file size {image_size} bytes; kernel {kernel_size} bytes; "
                 f"image without payload {overhead} bytes")
    return "\n".join(lines)


def main(argv):
    mode = argv[1] if argv[1].startswith("--") else None
    image_path, elf = argv[-2], argv[-1]
    with open(image_path, "rb") as f:
        image = bytearray(f.read())
    checker = Checker(image, link_symbols(elf))
    faults = checker.run()
    for fault in faults:
        print(f"{image_path}: {fault}", file=sys.stderr)
    if faults:
        return 1
    if mode == "--layout":
        print(layout(checker.sym, len(image), checker.kernel_size))
    elif mode == "--summary":
        print(f"{image_path}: {len(image)} bytes, kernel {checker.kernel_size} bytes, "
              f"layout checked")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
