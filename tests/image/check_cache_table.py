#!/usr/bin/python3
"""Checks the per-processor cache table of a built boot image: every entry's
ID and mask, each slot a branch to the right routine or a plain return, and
which entry the first-match walk gives a set of main ID register values.

usage: check_cache_table.py IMAGE ELF
Exits 1 and lists every mismatch.
"""
import struct
import subprocess
import sys

RETURN = 0xE1A0F00E  # mov pc, lr
ENTRY_WORDS = 5

V4 = ("v4_mmu_caches_enable", "v4_mmu_caches_disable")
# cpu_id, cpu_id_mask, enable, disable, clean (None: a plain return)
EXPECTED_TABLE = [
    (0x41000000, 0xFF00F000, None, None, None),
    (0x41007000, 0xFFF8FE00, None, None, None),
    (0x41807200, 0xFFFFFF00, *V4, None),
    (0x41007400, 0xFF00FF00, "arm740_mpu_caches_enable", "arm740_mpu_caches_disable",
     "arm740_mpu_caches_clean"),
    (0x41009400, 0xFF00FF00, "arm940_mpu_caches_enable", "arm940_mpu_caches_disable",
     "arm940_mpu_caches_clean"),
    (0x41069260, 0xFF0FFFF0, *V4, "v5tej_caches_clean"),
    (0x00007000, 0x0000F000, None, None, None),
    (0x4401A100, 0xFFFFFFE0, *V4, "v4_evict_caches_clean"),
    (0x6901B110, 0xFFFFFFF0, *V4, "v4_evict_caches_clean"),
    (0x56056900, 0xFFFFFF00, *V4, "v4_evict_caches_clean"),
    (0x56158000, 0xFFFFF000, *V4, "v5tej_caches_clean"),
    (0x56050000, 0xFF0F0000, *V4, "v5tej_caches_clean"),
    (0x66015261, 0xFF01FFF1, "fa526_caches_enable", "v4_mmu_caches_disable",
     "fa526_caches_clean"),
    (0x00020000, 0x000F0000, *V4, "v4_evict_caches_clean"),
    (0x00050000, 0x000F0000, *V4, "v4_evict_caches_clean"),
    (0x00060000, 0x000F0000, *V4, "v5tej_caches_clean"),
    (0x0007B000, 0x000FF000, "v6_mmu_caches_enable", "v4_mmu_caches_disable",
     "v6_mmu_caches_clean"),
    (0x000F0000, 0x000F0000, "v7_mmu_caches_enable", "v7_mmu_caches_disable",
     "v7_mmu_caches_clean"),
    (0x00000000, 0x00000000, None, None, None),
]

# processor, MIDR, entry (1-based) that must match first
MIDR_CASES = [
    ("ARM610", 0x41560610, 1),
    ("ARM710", 0x41007100, 2),
    ("ARM720T", 0x41807204, 3),
    ("ARM740T", 0x41807400, 4),
    ("ARM940T", 0x41029400, 5),
    ("ARM946E-S", 0x41059461, 5),
    ("ARM926EJ-S (not entry 16)", 0x41069265, 6),
    ("ARM7 format, other implementer", 0x69007100, 7),
    ("SA-110", 0x4401A102, 8),
    ("SA-1100", 0x4401A111, 8),
    ("SA-1110", 0x6901B119, 9),
    ("Marvell part 0x693", 0x56056930, 10),
    ("Marvell variant 1 part 0x804", 0x56158040, 11),
    ("Feroceon 88FR131", 0x56251311, 12),
    ("FA526", 0x66015261, 13),
    ("TI925T", 0x54029252, 14),
    ("ARM920T", 0x41129200, 14),
    ("PXA270", 0x69054117, 15),
    ("PXA255", 0x69052D06, 15),
    ("ARM1026EJ-S", 0x4106A262, 16),
    ("ARM1136", 0x4117B363, 17),
    ("ARM1176 (CPUID scheme)", 0x410FB767, 18),
    ("Cortex-A15", 0x412FC0F1, 18),
    ("unknown", 0x12345678, 19),
]


def link_symbols(elf):
    out = subprocess.run(["arm-none-eabi-readelf", "-sW", elf], check=True,
                         capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[0][:-1].isdigit():
            table[fields[7]] = (int(fields[1], 16), int(fields[2]), fields[3])
    return table


def slot_target(word, address, routines):
    """The routine a slot branches to, None for a plain return, else a text."""
    if word == RETURN:
        return None
    if word >> 24 != 0xEA:
        return f"not a branch or return: {word:#010x}"
    offset = (word & 0xFFFFFF) << 2
    if offset & 0x2000000:
        offset -= 0x4000000
    target = (address + 8 + offset) & 0xFFFFFFFF
    return routines.get(target, f"a branch to {target:#x}, no routine")


def first_match(entries, midr):
    for number, (cpu_id, mask) in enumerate(entries, 1):
        if (midr ^ cpu_id) & mask == 0:
            return number
    return None


def main(image_path, elf):
    image = open(image_path, "rb").read()
    sym = link_symbols(elf)
    routines = {addr: name for name, (addr, _, kind) in sym.items() if kind == "FUNC"}
    faults = []

    base, size, _ = sym["cpu_cache_table"]
    if size != len(EXPECTED_TABLE) * ENTRY_WORDS * 4:
        faults.append(f"cpu_cache_table is {size} bytes")
    if sym["cpu_cache_dispatch"][0] != sym["handoff_run_start"][0]:
        faults.append("cpu_cache_dispatch does not open the hand-off run")
    if not sym["cpu_cache_dispatch"][0] < base < sym["handoff_run_end"][0]:
        faults.append("cpu_cache_table lies outside the hand-off run")

    entries = []
    for number, expected in enumerate(EXPECTED_TABLE, 1):
        address = base + (number - 1) * ENTRY_WORDS * 4
        words = struct.unpack_from("<5I", image, address)
        entries.append(words[:2])
        if words[:2] != expected[:2]:
            faults.append(f"entry {number}: id/mask {words[0]:#010x}/{words[1]:#010x}")
        for slot, (word, routine) in enumerate(zip(words[2:], expected[2:])):
            found = slot_target(word, address + 8 + 4 * slot, routines)
            if found != routine:
                operation = ("enable", "disable", "clean")[slot]
                faults.append(f"entry {number} {operation}: {found} where {routine} was "
                              "expected")

    for name, midr, expected in MIDR_CASES:
        found = first_match(entries, midr)
        if found != expected:
            faults.append(f"{name} ({midr:#010x}) matches entry {found}, not {expected}")

    for fault in faults:
        print(f"{image_path}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
