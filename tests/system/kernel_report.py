"""Reads the test kernel's report from the semihosting console and judges a
hand-off against what the test expected."""
import os
import zlib

BANNER = "orvex-test-kernel: entered"
TREE_FILE = "kernel-dtb.bin"

MODE_MASK, MODE_SVC = 0x1F, 0x13
PSR_I, PSR_F = 0x80, 0x40
SCTLR_M, SCTLR_C = 0x1, 0x4


def parse(console):
    """key -> value (int when hexadecimal) of the lines after the banner;
    None when the kernel never started."""
    if BANNER not in console:
        return None
    report = {}
    for line in console.split(BANNER, 1)[1].splitlines():
        key, sep, value = line.partition("=")
        if sep:
            report[key] = int(value, 16) if value.startswith("0x") else value
    return report


def handoff_faults(run, workdir, entry, r1, r2, tree=None, tag_list=None):
    """Every way the hand-off differs from the expected one: entry address,
    r0 = 0, r1, r2, supervisor mode with IRQ and FIQ masked, MMU and data
    cache off, kernel image intact, the tree at r2 byte for byte equal to
    tree, the tag list at r2 to tag_list, and the kernel's own verdict."""
    report = parse(run.console)
    if report is None:
        return [f"the kernel was never entered ({run.describe()}); console: {run.console[-300:]!r}"]
    faults = []

    def expect(key, wanted):
        got = report.get(key)
        if got != wanted:
            faults.append(f"{key} = {show(got)}, expected {show(wanted)}")

    expect("entry", entry)
    expect("r0", 0)
    expect("r1", r1)
    expect("r2", r2)
    cpsr = report.get("cpsr", 0)
    if cpsr & MODE_MASK != MODE_SVC:
        faults.append(f"entered in mode {cpsr & MODE_MASK:#x}, not supervisor mode")
    if cpsr & (PSR_I | PSR_F) != PSR_I | PSR_F:
        faults.append(f"IRQ or FIQ unmasked at entry (cpsr {cpsr:#x})")
    if report.get("sctlr", SCTLR_M) & (SCTLR_M | SCTLR_C):
        faults.append(f"MMU or data cache on at entry (sctlr {show(report.get('sctlr'))})")
    if report.get("image_crc") != report.get("image_crc_expected"):
        faults.append("the decoded kernel image differs from the one that was packed")
    if tree is not None:
        faults += tree_faults(report, workdir, tree)
    if tag_list is not None:
        expect("atag_size", len(tag_list))
        expect("atag_crc", zlib.crc32(tag_list))
    if report.get("verdict") != "sound" or run.status != 0:
        faults.append(f"kernel verdict {report.get('verdict')!r}, {run.describe()}")
    return faults


def tree_faults(report, workdir, tree):
    path = os.path.join(workdir, TREE_FILE)
    if report.get("dtb_file") != TREE_FILE or not os.path.exists(path):
        return [f"no device tree at r2 (dtb_file {report.get('dtb_file')!r})"]
    with open(path, "rb") as f:
        passed = f.read()
    if passed != tree:
        return [f"the device tree at r2 differs from the one given ({len(passed)} bytes, "
                f"{len(tree)} expected)"]
    return []


def instructions_to_entry(report):
    """Instructions from reset to the kernel's first reading of the counter,
    under -icount shift=0 (one instruction per nanosecond)."""
    return report["cntpct"] * 1_000_000_000 // report["cntfrq"]


def show(value):
    return f"{value:#x}" if isinstance(value, int) else repr(value)
