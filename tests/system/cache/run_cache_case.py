#!/usr/bin/python3
"""Boots a boot image around the cache probe in QEMU and judges what the probe
reports: a sound hand-over (MMU or protection unit and data cache off, image
intact), the table entry that the processor reaches, the registers that show
which enable routine ran, and, on MMU cores, every word of the identity map
left 16 KiB below the destination.

usage: run_cache_case.py --image IMG --elf ELF --entry N --load ADDR
                         --path early|deferred -- QEMU-ARGUMENTS...
ADDR is where the image runs when it builds its page table. Prints one line
"cpu machine entry result" and exits 1 on any fault.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "image"))
import check_cache_table  # noqa: E402
from elf_symbols import symbol_table  # noqa: E402

TIMEOUT = 30
TABLE_SIZE = 0x4000
WINDOW = 0x10000000
EARLY_BOUND = 0x100000 + 0x4000 - 8
HEAP_AND_MARGIN = 0x10000 + 0x4000

# Enable routine -> (DACR it leaves, cacheable section flags)
MMU_ROUTINES = {
    "v4_mmu_caches_enable": (0xFFFFFFFF, 0x1E),
    "v6_mmu_caches_enable": (0xFFFFFFFF, 0x1E),
    "fa526_caches_enable": (0xFFFFFFFF, 0x1E),
    "v7_mmu_caches_enable": (0xFFFFFFFD, 0x0E),
}
SCTLR_I = 1 << 12
SCTLR_A = 1 << 1
SCTLR_U = 1 << 22


def expected_map(table, flags, code_section):
    """The section words of the identity map, computed from its rules."""
    start = table & ~0x3FFFF
    end = (start + WINDOW) & 0xFFFFFFFF
    words = []
    for i in range(4096):
        base = i << 20
        words.append(base | 0xC02 | flags if start <= base < end else base | 0xC12)
    for i in (code_section, (code_section + 1) % 4096):
        words[i] = (i << 20) | 0xC00 | flags | 4
    return words


def run_qemu(qemu_args, cwd):
    try:
        done = subprocess.run(["qemu-system-arm", *qemu_args], cwd=cwd, timeout=TIMEOUT,
                              capture_output=True, text=True,
                              env=dict(os.environ, QEMU_AUDIO_DRV="none"))
    except subprocess.TimeoutExpired:
        return None, {}
    report = {}
    for line in (done.stdout + done.stderr).splitlines():
        key, sep, value = line.partition("=")
        if sep and key.replace("_", "").isalnum():
            report[key] = value
    return done.returncode, report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--image", required=True)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--entry", type=int, required=True)
    parser.add_argument("--load", type=lambda v: int(v, 0), required=True)
    parser.add_argument("--path", choices=("early", "deferred"), required=True)
    parser.add_argument("qemu", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    qemu_args = args.qemu[1:] if args.qemu[:1] == ["--"] else args.qemu
    cpu = qemu_args[qemu_args.index("-cpu") + 1] if "-cpu" in qemu_args else "default"
    machine = qemu_args[qemu_args.index("-M") + 1].split(",")[0]

    faults = []
    image = open(args.image, "rb").read()
    sym = symbol_table(args.elf)
    routines = {a: n for n, (a, _, kind) in sym.items() if kind == "FUNC"}
    base = sym["cpu_cache_table"][0]
    entries = [struct.unpack_from("<5I", image, base + 20 * i) for i in range(19)]

    with tempfile.TemporaryDirectory() as cwd:
        status, report = run_qemu(qemu_args, cwd)
        dump_path = os.path.join(cwd, "page_table.bin")
        dump = open(dump_path, "rb").read() if os.path.exists(dump_path) else None

    def value(key):
        if key not in report:
            faults.append(f"no {key} reported")
            return 0
        return int(report[key], 16)

    if status is None:
        faults.append(f"no exit within {TIMEOUT} s")
    elif status != 0 or report.get("verdict") != "sound":
        faults.append(f"exit status {status}, verdict {report.get('verdict')}")

    midr = value("midr")
    entry = check_cache_table.first_match([e[:2] for e in entries], midr)
    if entry != args.entry:
        faults.append(f"MIDR {midr:#010x} reaches entry {entry}, not {args.entry}")
    enable = check_cache_table.slot_target(entries[entry - 1][2],
                                           base + 20 * (entry - 1) + 8, routines)
    destination = value("entry")
    sctlr = value("sctlr")

    # The placement must take the cache path the case is named after.
    pc = args.load + sym["boot_entry"][0]
    deferred = pc < destination < args.load + sym["bss_end"][0] + EARLY_BOUND
    if deferred != (args.path == "deferred"):
        faults.append(f"destination {destination:#x} does not take the {args.path} path")
    if deferred and destination < args.load + sym["stack_top"][0] + HEAP_AND_MARGIN:
        faults.append("the deferred placement would move the image")

    if not sctlr & SCTLR_I:
        faults.append("instruction cache not left on")
    if enable in MMU_ROUTINES:
        dacr, flags = MMU_ROUTINES[enable]
        table = (destination - TABLE_SIZE) & ~(TABLE_SIZE - 1)
        if value("ttbr0") != table:
            faults.append(f"TTBR0 {value('ttbr0'):#x}, table at {table:#x}")
        if value("dacr") != dacr:
            faults.append(f"DACR {value('dacr'):#x} where {enable} writes {dacr:#x}")
        if enable in ("v6_mmu_caches_enable", "v7_mmu_caches_enable") and \
                (sctlr & SCTLR_A or not sctlr & SCTLR_U):
            faults.append(f"SCTLR {sctlr:#x}: alignment model not set")
        code_section = (args.load + sym["build_identity_map"][0]) >> 20
        want = expected_map(table, flags, code_section)
        if dump is None or len(dump) != TABLE_SIZE:
            faults.append("no page table dump")
        else:
            got = struct.unpack("<4096I", dump)
            wrong = [i for i in range(4096) if got[i] != want[i]]
            for i in wrong[:4]:
                faults.append(f"section {i:#x}: {got[i]:#010x} where {want[i]:#010x}")
            if len(wrong) > 4:
                faults.append(f"... {len(wrong)} sections wrong")
    elif enable == "arm940_mpu_caches_enable":
        for key, want in (("mpu_region7", 0x3F), ("mpu_data_cacheable", 0x80),
                          ("mpu_bufferable", 0x80), ("mpu_data_access", 0xC000)):
            if value(key) != want:
                faults.append(f"{key} {value(key):#x} where {want:#x} was expected")
    else:
        faults.append(f"entry {entry} ({enable}) has no check here")

    result = "pass" if not faults else "FAIL"
    print(f"{cpu} {machine} entry {entry} {args.path}: {result}")
    for fault in faults:
        print(f"  {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
