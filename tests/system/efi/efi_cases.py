"""The boot image started by real UEFI firmware (AAVMF32) as an EFI
application, with the load options that -append gives.

The firmware console (the serial port) must show the stub's messages; the
EFI test kernel must start at the kernel destination with r0 = 0, r1 =
0xffffffff, the MMU and data cache off and a device tree in r2 whose
"/chosen" holds the options, the system table and a final memory map in
which the runtime regions carry the virtual addresses of the stub's scheme
(their physical ones with "efi=novamap") and the kernel's memory, from the
destination to the end of its bss, wholly loader data; through the system
table it must find the CPU-state record and the empty memory-reservation
list."""
import collections
import os
import struct

import boot_contract
import fdt_reader
import images
import kernel_report
import qemu_machine
import uefi_tables
from system_case import Outcome, fresh_directory

TIMEOUT = 60
MODES = {0x13: "SVC", 0x1A: "HYP"}
BOOTING = "EFI stub: Booting Orvex Kernel..."
FROM_TABLE = "EFI stub: Using DTB from configuration table"
EXITING = "EFI stub: Exiting boot services..."

Context = collections.namedtuple("Context", "build kernel large_kernel huge_kernel")
Case = collections.namedtuple("Case", "name cpu kernel options quiet vamap bss", defaults=(0,))
CASES = [
    Case("efi-cortex-a15", "cortex-a15", "kernel", "console=ttyAMA0 root=/dev/vda rw",
         False, True),
    Case("efi-cortex-a7", "cortex-a7", "kernel", "root=/dev/vda \"quoted arg\" -- tail",
         False, True),
    Case("efi-quiet", "cortex-a15", "kernel", "quiet root=/dev/vda", True, True),
    Case("efi-novamap", "cortex-a15", "kernel", "efi=novamap root=/dev/vda", False, False),
    Case("efi-large-kernel", "cortex-a15", "large_kernel", "root=/dev/vda", False, True),
    # 34 MiB and 1 MiB of bss: past the 32 MiB that smaller kernels get.
    Case("efi-kernel-past-32-mib", "cortex-a15", "huge_kernel", "root=/dev/vda", False, True,
         0x100000),
]


def read(work, name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()


def read_if_written(work, name):
    """The file's bytes, None when the kernel wrote no such file."""
    path = os.path.join(work, name)
    return read(work, name) if os.path.exists(path) else None


def console_faults(serial, case):
    faults = []
    mode_line = "EFI stub: Entering in "
    if mode_line not in serial:
        faults.append("no mode line on the firmware console")
    for text in (BOOTING, FROM_TABLE, EXITING):
        if (text in serial) == case.quiet:
            faults.append(f"{text!r} {'shown' if case.quiet else 'missing'} on the firmware console")
    return faults


def chosen_faults(chosen, case, report, work):
    faults = []
    if chosen.get("bootargs") != case.options.encode() + b"\0":
        faults.append(f"bootargs {chosen.get('bootargs')!r}, expected {case.options!r}")
    mmap = read(work, "uefi-memmap.bin")
    start, = struct.unpack(">Q", chosen["orvex,uefi-mmap-start"])
    size, desc_size, version = (struct.unpack(">I", chosen[f"orvex,uefi-mmap-{k}"])[0]
                                for k in ("size", "desc-size", "desc-ver"))
    system_table, = struct.unpack(">Q", chosen["orvex,uefi-system-table"])
    if (start, system_table) != (report["uefi_memmap"], report["uefi_system_table"]):
        faults.append("the kernel read other /chosen addresses than the tree holds")
    if size != len(mmap) or size % desc_size or desc_size < 40 or version != 1:
        faults.append(f"memory map shape {size:#x}/{desc_size}/{version}")
    return faults, uefi_tables.descriptors(mmap, desc_size)


def kernel_memory_faults(memory_map, start, end):
    """[start, end), the decoded kernel and its bss, must be loader data in
    the final map: any part of it listed otherwise is the OS's to reuse."""
    faults, covered = [], 0
    for kind, phys, _, pages, _ in memory_map:
        low, high = max(phys, start), min(phys + pages * 4096, end)
        if low >= high:
            continue
        if kind == 2:
            covered += high - low
        else:
            name = uefi_tables.MEMORY_TYPES.get(kind, f"type {kind}")
            faults.append(f"kernel memory {low:#x}..{high:#x} is {name} in the final map")
    if not faults and covered != end - start:
        faults.append(f"the final map leaves part of the kernel memory {start:#x}..{end:#x} out")
    return faults


def memory_map_faults(memory_map, case, entry):
    faults = []
    runtime = [d for d in memory_map if d[4] & uefi_tables.EFI_MEMORY_RUNTIME]
    if not runtime:
        faults.append("no runtime regions in the final map")
    wanted = (uefi_tables.expected_virtual(memory_map) if case.vamap
              else {d[1]: d[1] for d in runtime})
    for _, phys, virt, _, _ in runtime:
        if virt != wanted[phys]:
            faults.append(f"runtime region {phys:#x} has virtual {virt:#x}, expected {wanted[phys]:#x}")
    kept = entry - boot_contract.KEPT_REGION_BELOW_DESTINATION
    if not any(d[0] == 2 and d[1] <= kept and kept + boot_contract.KEPT_REGION_SIZE <= d[1] + d[3] * 4096
               for d in memory_map):
        faults.append(f"no loader-data region holds the 32 MiB kernel region at {kept:#x}")
    return faults


def table_faults(work, report):
    """The tables that the kernel found under their GUIDs."""
    faults = []
    record = read_if_written(work, "cpu-state.bin")
    if record is None:
        faults.append("no CPU-state table")
    else:
        entry_cpsr, _, exit_cpsr, _ = struct.unpack("<IIII", record)
        if exit_cpsr & 0x1F != report["cpsr"] & 0x1F:
            faults.append(f"CPU state at exit {exit_cpsr:#x}, kernel entered with {report['cpsr']:#x}")
    if read_if_written(work, "mem-reserve-list.bin") != bytes(16):
        faults.append("no empty memory-reservation list")
    return faults


# What judge() found: the faults, the kernel's report (None when it was never
# entered), its "/chosen" and the final memory map.
Judged = collections.namedtuple("Judged", "faults report chosen memory_map")


def judge(work, case, booted, serial, kernel_end):
    """Judges one firmware boot of the EFI test kernel in work: the stub's
    console lines in serial, r0 and r1, the kernel's verdict, the tree at
    r2 and its "/chosen", the final memory map, the kernel's memory (from
    its entry to kernel_end(entry), the end of its bss) in it, and the
    tables."""
    faults = console_faults(serial, case)
    report = kernel_report.parse(booted.console)
    if report is None:
        return Judged(faults + [f"the kernel was never entered ({booted.describe()}); "
                                f"firmware console: {serial[-400:]!r}"], None, {}, [])
    for key, wanted in (("r0", 0), ("r1", 0xFFFFFFFF)):
        if report.get(key) != wanted:
            faults.append(f"{key} = {report.get(key)!r}")
    if report.get("verdict") != "sound" or booted.status != 0:
        return Judged(faults + [f"kernel verdict {report.get('verdict')!r}, {booted.describe()}"],
                      report, {}, [])
    tree = read(work, kernel_report.TREE_FILE)
    if report.get("r2") is None or report.get("dtb_size") != len(tree):
        faults.append("the tree at r2 was not reported whole")
    chosen = fdt_reader.node_properties(tree, "/chosen") or {}
    more, memory_map = chosen_faults(chosen, case, report, work)
    entry = report["entry"]
    faults += more + memory_map_faults(memory_map, case, entry) + table_faults(work, report)
    faults += kernel_memory_faults(memory_map, entry, kernel_end(entry))
    return Judged(faults, report, chosen, memory_map)


def modes(serial, report):
    """(the mode the stub says the firmware left, the mode the kernel was
    entered in)."""
    stub_mode = serial.split("EFI stub: Entering in ", 1)[-1].split(" ", 1)[0]
    return stub_mode, MODES.get(report["cpsr"] & 0x1F, hex(report["cpsr"] & 0x1F))


def run(ctx, case):
    base = os.path.join(ctx.build, "efi-system", case.name)
    work = fresh_directory(os.path.join(base, "run"))
    image = images.build_image(ctx.build, os.path.join(base, "image"), getattr(ctx, case.kernel),
                               bss_size=case.bss)
    booted = qemu_machine.Machine(cpu=case.cpu, memory="512M").uefi().kernel(
        image.path, append=case.options).run(work, TIMEOUT)
    serial = booted.serial
    kernel_end = lambda entry: entry + os.path.getsize(getattr(ctx, case.kernel)) + case.bss
    judged = judge(work, case, booted, serial, kernel_end)
    if judged.report is None:
        return Outcome(judged.faults)
    stub_mode, kernel_mode = modes(serial, judged.report)
    return Outcome(judged.faults, f"firmware left {stub_mode} mode, kernel entered in {kernel_mode} mode")


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
