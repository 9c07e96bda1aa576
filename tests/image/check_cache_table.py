#!/usr/bin/python3
"""Checks the per-processor cache table of a built boot image: every entry's
ID and mask, each slot a branch to the right routine or a plain return, and
which entry the first-match walk gives a set of main ID register values.
Checks also, in the disassembly, the register contract of the cache
routines (everything the three operations reach) and of the hypervisor
stub: no instruction writes a register its callers keep, and the code that
an ARMv4 core runs (the cache routines, the stub's mode test) uses no
instruction that such a core without Thumb lacks.

usage: check_cache_table.py IMAGE ELF
Exits 1 and lists every mismatch.
"""
import re
import struct
import subprocess
import sys

from elf_symbols import symbol_table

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


# Registers the start-up code keeps across each call: r4, r6, r7, r8, r11, sp
# around the cache operations; r0-r4, r7-r9, r11, sp around hyp_stub_setup.
CACHE_KEEPS = {4, 6, 7, 8, 11, 13}
# routine -> registers it may write (r15: its own return or branch)
HYP_STUB_WRITES = {
    "hyp_stub_setup": {5, 6, 10, 12, 14, 15},
    "hyp_vectors_replace": {0, 1, 15},
    "hyp_stub_call_handler": {0, 15},
}
CACHE_ENTRY_POINTS = ("caches_enable", "caches_disable", "caches_clean_range",
                      "cpu_cache_dispatch")
CONDITIONS = {"eq", "ne", "cs", "hs", "cc", "lo", "mi", "pl", "vs", "vc", "hi", "ls",
              "ge", "lt", "gt", "le", "al", ""}
REGISTER_NAMES = {"sb": 9, "sl": 10, "fp": 11, "ip": 12, "sp": 13, "lr": 14, "pc": 15}
NO_WRITE = ("cmp", "cmn", "tst", "teq", "mcr", "msr", "nop", "eret", "hvc", "svc", "isb",
            "dsb", "dmb", "udf", "wf", "sev", "cps")


def register(name):
    name = name.strip().lower()
    if name in REGISTER_NAMES:
        return REGISTER_NAMES[name]
    if re.fullmatch(r"r\d+", name):
        return int(name[1:])
    return None


def register_name(number):
    return {13: "sp", 14: "lr", 15: "pc"}.get(number, f"r{number}")


def register_list(text):
    found = set()
    for item in text.split(","):
        first, _, last = item.partition("-")
        low, high = register(first), register(last or first)
        if low is not None and high is not None:
            found.update(range(low, high + 1))
    return found


def branch_kind(mnemonic):
    """'b', 'bl', 'bx' or 'blx' for a branch mnemonic (with condition), else None."""
    if not mnemonic.startswith("b") or mnemonic.startswith("bic"):
        return None
    for kind in ("blx", "bx", "bl", "b"):
        if mnemonic.startswith(kind) and mnemonic[len(kind):] in CONDITIONS:
            return kind
    return None


def written_registers(mnemonic, operands):
    """The registers an ARM instruction (objdump's text) writes."""
    branch = branch_kind(mnemonic)
    if branch:
        return {14, 15} if branch in ("bl", "blx") else {15}
    if mnemonic.startswith(NO_WRITE):
        return set()
    written = set()
    base = re.match(r"\s*[^,]*,\s*\[(\w+)", operands)
    if base and ("!" in operands or re.search(r"\],", operands)):
        written.add(register(base.group(1)))  # base written back
    if mnemonic.startswith(("ldm", "stm", "push", "pop")):
        block = re.match(r"\s*(\w+)!", operands)
        if block:
            written.add(register(block.group(1)))
        if mnemonic.startswith(("push", "pop")):
            written.add(13)
        if mnemonic.startswith(("ldm", "pop")):
            written |= register_list(operands[operands.index("{") + 1:operands.index("}")])
        return written
    if mnemonic.startswith("str"):
        return written
    fields = [f.strip() for f in operands.split(",")]
    if mnemonic.startswith("mrc"):
        destinations = fields[2:3]
    elif mnemonic.startswith("mrrc"):
        destinations = fields[2:4]
    elif mnemonic.startswith(("umull", "smull", "umlal", "smlal", "ldrd")):
        destinations = fields[:2]
    else:
        destinations = fields[:1]
    written |= {register(f) for f in destinations if register(f) is not None}
    return written


def disassembly(elf, start, end):
    """(address, mnemonic, operands) of the instructions in [start, end)."""
    out = subprocess.run(["arm-none-eabi-objdump", "-d", "-M", "reg-names-raw",
                          "--no-show-raw-insn", f"--start-address={start:#x}",
                          f"--stop-address={end:#x}", elf],
                         check=True, capture_output=True, text=True).stdout
    lines = []
    for line in out.splitlines():
        match = re.match(r"\s*([0-9a-f]+):\t(\S+)\t?([^@;<]*)(?:<[^>]*>)?", line)
        if match and not match.group(2).startswith("."):
            lines.append((int(match.group(1), 16), match.group(2), match.group(3).strip()))
    return lines


def not_armv4(mnemonic):
    return branch_kind(mnemonic) in ("bx", "blx") or mnemonic.startswith(("movw", "movt"))


def branch_target(operands):
    match = re.fullmatch(r"([0-9a-f]+)\s*", operands)
    return int(match.group(1), 16) if match else None


def contract_faults(elf, sym, slot_routines):
    """Writes to kept registers and non-ARMv4 instructions, one text each."""
    functions = {name: (addr, size) for name, (addr, size, kind) in sym.items()
                 if kind == "FUNC"}
    by_address = {addr: name for name, (addr, _) in functions.items()}
    faults = []
    pending = [*CACHE_ENTRY_POINTS, *slot_routines]
    seen = set()
    while pending:
        name = pending.pop()
        if name in seen:
            continue
        seen.add(name)
        addr, size = functions[name]
        for address, mnemonic, operands in disassembly(elf, addr, addr + size):
            if branch_kind(mnemonic) in ("b", "bl"):
                target = branch_target(operands)
                if target in by_address and target != addr:
                    pending.append(by_address[target])
            if not_armv4(mnemonic):
                faults.append(f"{name} {address:#x}: {mnemonic}, which ARMv4 lacks")
            kept = written_registers(mnemonic, operands) & CACHE_KEEPS
            if kept:
                faults.append(f"{name} {address:#x}: {mnemonic} {operands} writes the kept "
                              f"{register_name(min(kept))}")
    for name, may_write in HYP_STUB_WRITES.items():
        addr, size = functions[name]
        # An ARMv4 core runs hyp_stub_setup as far as its mode test's return,
        # the first instruction that writes the PC.
        armv4_part = name == "hyp_stub_setup"
        for address, mnemonic, operands in disassembly(elf, addr, addr + size):
            if armv4_part and not_armv4(mnemonic):
                faults.append(f"{name} {address:#x}: {mnemonic}, which ARMv4 lacks")
            armv4_part = armv4_part and 15 not in written_registers(mnemonic, operands)
            other = written_registers(mnemonic, operands) - may_write
            if other:
                faults.append(f"{name} {address:#x}: {mnemonic} {operands} writes "
                              f"{register_name(min(other))}")
    return faults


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
    sym = symbol_table(elf)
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
    slot_routines = set()
    for number, expected in enumerate(EXPECTED_TABLE, 1):
        address = base + (number - 1) * ENTRY_WORDS * 4
        words = struct.unpack_from("<5I", image, address)
        entries.append(words[:2])
        if words[:2] != expected[:2]:
            faults.append(f"entry {number}: id/mask {words[0]:#010x}/{words[1]:#010x}")
        for slot, (word, routine) in enumerate(zip(words[2:], expected[2:])):
            found = slot_target(word, address + 8 + 4 * slot, routines)
            if found in sym:
                slot_routines.add(found)
            if found != routine:
                operation = ("enable", "disable", "clean")[slot]
                faults.append(f"entry {number} {operation}: {found} where {routine} was "
                              "expected")

    for name, midr, expected in MIDR_CASES:
        found = first_match(entries, midr)
        if found != expected:
            faults.append(f"{name} ({midr:#010x}) matches entry {found}, not {expected}")

    faults += contract_faults(elf, sym, sorted(slot_routines))

    for fault in faults:
        print(f"{image_path}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
