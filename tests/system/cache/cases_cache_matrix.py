"""On one core of every group of the per-processor table that QEMU emulates, the image turns its caches on through the right routine and hands over soundly.

The cache probe kernel (cache_probe_main.cpp) reports what the boot image
left behind. Each case boots the image around it (ARMv7-A for the Cortex
cores, ARMv4, the oldest supported, for the others) and judges: a sound
hand-over (MMU or protection unit and data cache off, image intact), the
table entry that the core reaches, the registers that show which enable
routine ran, the instruction cache left on and, on MMU cores, every word
of the identity map left 16 KiB below the destination.

Early path: QEMU's -kernel enters the image at RAM base + 0x10000, above
the destination RAM base + 0x8000, so the image builds its page table at
once. Deferred path: the test loader enters the image at 0x40100000 with
a tree whose memory starts at 0x40200000, so the destination 0x40208000
lies above the image but below its bss end + 1 MiB + 16 KiB: the caches
wait until the bss is zeroed."""
import collections
import os
import struct
import subprocess

import boot_contract
import check_cache_table
import images
import loaders
import qemu_machine
from elf_symbols import symbol_table
from system_case import QEMU_TIMEOUT, Once, Outcome, fresh_directory

TIMEOUT = QEMU_TIMEOUT["small_kernel"]
HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW = 0x10000000
DEFERRED_LOAD = 0x40100000
DEFERRED_TREE_AT = 0x48000000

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

# arch: the image's; entry: the table entry (1-based) the core must reach.
Case = collections.namedtuple("Case", "name arch board cpu memory entry path")
CASES = [
    Case("cache-cpu-cortex-a15", "armv7-a", "virt", "cortex-a15", "128M", 18, "early"),
    Case("cache-cpu-cortex-a7", "armv7-a", "virt", "cortex-a7", "128M", 18, "early"),
    Case("cache-cpu-cortex-a9", "armv7-a", "vexpress-a9", "cortex-a9", "128M", 18, "early"),
    Case("cache-cpu-cortex-a8", "armv7-a", "realview-pb-a8", "cortex-a8", "128M", 18, "early"),
    Case("cache-cpu-arm1136", "armv4", "realview-eb", "arm1136", "128M", 17, "early"),
    Case("cache-cpu-arm1176", "armv4", "realview-eb", "arm1176", "128M", 18, "early"),
    Case("cache-cpu-arm926", "armv4", "versatilepb", "arm926", "128M", 6, "early"),
    Case("cache-cpu-arm1026", "armv4", "integratorcp", "arm1026", "128M", 16, "early"),
    Case("cache-cpu-arm946", "armv4", "integratorcp", "arm946", "128M", 5, "early"),
    Case("cache-cpu-sa1110", "armv4", "collie", "sa1110", "512M", 9, "early"),
    Case("cache-cpu-pxa270", "armv4", "mainstone", "pxa270-c5", "128M", 15, "early"),
    Case("cache-cpu-ti925t", "armv4", "sx1", "ti925t", "32M", 14, "early"),
    Case("cache-deferred", "armv7-a", "virt", "cortex-a15", "512M", 18, "deferred"),
]


class Context:
    """The image around the cache probe for each architecture, built by the
    first case that needs it."""

    def __init__(self, build, probe, loader):
        self.build, self.loader = build, loader
        self._images = {arch: Once(lambda arch=arch: images.build_image(
            build, os.path.join(build, "system", "cache-probe", arch), probe, arch=arch))
            for arch in {case.arch for case in CASES}}

    def image(self, arch):
        return self._images[arch].get()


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


def machine(ctx, case, image, work):
    """(the machine that boots image on the case's path, where the image runs)."""
    booting = qemu_machine.Machine(case.board, case.cpu, memory=case.memory)
    if case.path == "early":
        return booting.kernel(image.path), booting.kernel_address
    tree = os.path.join(work, "deferred.dtb")
    subprocess.run(["dtc", "-q", "-I", "dts", "-O", "dtb", "-o", tree,
                    os.path.join(HERE, "deferred.dts")], check=True, capture_output=True, timeout=30)
    booting.place(image.path, DEFERRED_LOAD).place(tree, DEFERRED_TREE_AT)
    return loaders.test_loader(booting, ctx.loader, DEFERRED_LOAD, r2=DEFERRED_TREE_AT), DEFERRED_LOAD


def probe_report(console):
    report = {}
    for line in console.splitlines():
        key, sep, value = line.partition("=")
        if sep and key.replace("_", "").isalnum():
            report[key] = value
    return report


def run(ctx, case):
    work = fresh_directory(os.path.join(ctx.build, "system", case.name))
    image = ctx.image(case.arch)
    booting, load = machine(ctx, case, image, work)
    booted = booting.run(work, TIMEOUT)
    report = probe_report(booted.console)
    dump = None
    if os.path.exists(os.path.join(work, "page_table.bin")):
        with open(os.path.join(work, "page_table.bin"), "rb") as f:
            dump = f.read()

    faults = []
    data = image.read()
    sym = symbol_table(image.elf)
    routines = {a: n for n, (a, _, kind) in sym.items() if kind == "FUNC"}
    base = sym["cpu_cache_table"][0]
    entries = [struct.unpack_from("<5I", data, base + 20 * i) for i in range(19)]

    def value(key):
        if key not in report:
            faults.append(f"no {key} reported")
            return 0
        return int(report[key], 16)

    if booted.status != 0 or report.get("verdict") != "sound":
        faults.append(f"{booted.describe()}, verdict {report.get('verdict')}")

    midr = value("midr")
    entry = check_cache_table.first_match([e[:2] for e in entries], midr)
    if entry != case.entry:
        faults.append(f"MIDR {midr:#010x} reaches entry {entry}, not {case.entry}")
    enable = check_cache_table.slot_target(entries[entry - 1][2],
                                           base + 20 * (entry - 1) + 8, routines)
    destination = value("entry")
    sctlr = value("sctlr")

    # The placement must take the cache path the case is named after.
    pc = load + sym["boot_entry"][0]
    deferred = pc < destination < load + sym["bss_end"][0] + boot_contract.EARLY_CACHE_BOUND
    if deferred != (case.path == "deferred"):
        faults.append(f"destination {destination:#x} does not take the {case.path} path")
    heap_end = load + sym["stack_top"][0] + boot_contract.HEAP_SIZE
    if deferred and destination < heap_end + boot_contract.OVERLAP_MARGIN:
        faults.append("the deferred placement would move the image")

    if not sctlr & SCTLR_I:
        faults.append("instruction cache not left on")
    if enable in MMU_ROUTINES:
        dacr, flags = MMU_ROUTINES[enable]
        table = (destination - boot_contract.PAGE_TABLE_SIZE) & ~(boot_contract.PAGE_TABLE_SIZE - 1)
        if value("ttbr0") != table:
            faults.append(f"TTBR0 {value('ttbr0'):#x}, table at {table:#x}")
        if value("dacr") != dacr:
            faults.append(f"DACR {value('dacr'):#x} where {enable} writes {dacr:#x}")
        if enable in ("v6_mmu_caches_enable", "v7_mmu_caches_enable") and \
                (sctlr & SCTLR_A or not sctlr & SCTLR_U):
            faults.append(f"SCTLR {sctlr:#x}: alignment model not set")
        code_section = (load + sym["build_identity_map"][0]) >> 20
        want = expected_map(table, flags, code_section)
        if dump is None or len(dump) != boot_contract.PAGE_TABLE_SIZE:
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
    return Outcome(faults, f"{case.board}, entry {entry} ({enable}), {case.path} path")


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
