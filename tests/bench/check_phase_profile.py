#!/usr/bin/python3
"""Checks the bookkeeping of the benchmarks' phase profile (bench/
phase_profile.py) without running QEMU:
- the exec log is counted one per instruction executed: a block that QEMU
  logged but did not start (its instruction budget ran out) and one that
  it re-ran after an I/O access count once, a real repeat twice;
- in the built image, every routine outside the decoder is known by its
  own name, also where several copies of one routine share it, and the
  code of the memory-start choice and of libfdt is filed under "memory
  start".

usage: check_phase_profile.py ELF MAP
Prints one PASS or FAIL line per check; exits 1 on a failure."""
import os
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "bench"))
import link_map  # noqa: E402
import phase_profile  # noqa: E402

results = []


def report(name, fault=None):
    results.append(fault is None)
    print(f"PASS {name}" if fault is None else f"FAIL {name}: {fault}", flush=True)


def trace(pc, cflags=0xFF020201):
    return f"Trace 0: 0x7f25a8041e40 [00000400/{pc:08x}/00000120/{cflags:08x}] "


def not_started(pc):
    return f"Stopped execution of TB chain before 0x7f25a8041e40 [{pc:08x}] "


LAST_IO = 0xFF028201  # the cflags of a block re-translated to end at its I/O access

LOG_CASES = [  # name, log lines, expected runs of (pc, instructions)
    ("straight code", [trace(0x100), trace(0x104), trace(0x108)],
     [(0x100, 1), (0x104, 1), (0x108, 1)]),
    ("a block logged before the budget ran out is counted when it runs",
     [trace(0x100), trace(0x104), not_started(0x104), trace(0x104), trace(0x108)],
     [(0x100, 1), (0x104, 1), (0x108, 1)]),
    ("a branch to itself, cut by the budget, counts each run",
     [trace(0x200), trace(0x200), not_started(0x200), trace(0x200), trace(0x204)],
     [(0x200, 2), (0x204, 1)]),
    ("a block re-run to end at its I/O access counts once",
     [trace(0x300), trace(0x304), trace(0x304, LAST_IO), trace(0x308)],
     [(0x300, 1), (0x304, 1), (0x308, 1)]),
    ("lines of other kinds are passed over",
     ["IN: ", trace(0x400), "Linking TBs 0x7f25a8041e40", trace(0x404)],
     [(0x400, 1), (0x404, 1)]),
]


def check_log_counts():
    with tempfile.TemporaryDirectory() as tmp:
        for i, (name, lines, expected) in enumerate(LOG_CASES):
            path = os.path.join(tmp, f"exec{i}.log")
            with open(path, "w") as f:
                f.write("\n".join(lines) + "\n")
            counted = {}
            phase_profile.count_log(path, counted)
            runs = [tuple(run) for run in counted["sequence"]]
            report(f"exec log: {name}", None if runs == expected else
                   f"counted {runs}, expected {expected}")


def function_symbols(elf):
    """(address, name) of every function symbol with a size, duplicates
    included, from the ELF's symbol table."""
    out = subprocess.run(["arm-none-eabi-readelf", "-sW", elf], check=True,
                         capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[0][:-1].isdigit() and fields[3] == "FUNC" and \
                int(fields[2], 0) > 0:
            found.append((int(fields[1], 16), fields[7]))
    return found


def check_routines(elf, map_path):
    classifier = phase_profile.Classifier(elf, map_path, phase_profile.nm(elf))
    memory_start = [(p.address, p.address + p.size, p.origin) for p in link_map.pieces(map_path)
                    if p.section.startswith(".text") and
                    ("/libfdt/" in p.origin or "boot/memory_start" in p.origin)]
    symbols = function_symbols(elf)
    starts = [address for address, _ in symbols]
    misnamed, misfiled, filed = [], [], 0
    for address, name in symbols:
        logged = classifier.phase(address) is not None
        if not logged or starts.count(address) > 1:
            continue
        if classifier.routine(address) != name:
            misnamed.append(f"{name}@{address:#x} as {classifier.routine(address)}")
        if any(start <= address < end for start, end, _ in memory_start):
            filed += 1
            if classifier.phase(address) != "memory start":
                misfiled.append(f"{name}@{address:#x} under {classifier.phase(address)}")
    shared = sorted({name for _, name in symbols if [n for _, n in symbols].count(name) > 1})
    report(f"routines known by their own names (shared: {', '.join(shared) or 'none'})",
           "; ".join(misnamed) or None)
    report("the memory-start choice and libfdt filed under memory start",
           "; ".join(misfiled) or (None if filed else "no such routine found"))


def main(argv):
    elf, map_path = argv[1], argv[2]
    check_log_counts()
    check_routines(elf, map_path)
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
