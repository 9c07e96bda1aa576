#!/usr/bin/python3
"""Runs the benchmarks of the built cases in parallel and prints a table and
`name value` lines. See bench/README.md for the method.

usage: run_bench.py --build DIR --loader ELF --default-image IMG CASE...
(each CASE = KIND-MIB, built under DIR/CASE by mk/bench.mk)"""
import argparse
import concurrent.futures
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import image_overhead                              # noqa: E402
import phase_profile                               # noqa: E402
import qemu_case                                   # noqa: E402
from counts import exact_count, value                # noqa: E402

import boot_contract  # noqa: E402  (tests/system, on the path through qemu_case)

TIMEOUT = 900
STACK_LOAD = 0x40400000     # high enough that a 1 MiB kernel needs no self-copy
CALIBRATION_LOAD = 0x40200000
SUMMARY_PHASES = ["self-copy", "cache maintenance", "page table", "CRC table", "relocation",
                  "hand-off"]
OTHER_PHASES = ["entry", "memory start", "decompress driver", "other"]


class Case:
    def __init__(self, build, name):
        self.name = name
        self.kind, mib = name.split("-")
        self.kernel_size = int(mib) << 20
        self.dir = os.path.join(build, name)
        self.image = os.path.join(self.dir, "image", "orvex-boot.img")
        self.elf = os.path.join(self.dir, "image", "orvex-boot.elf")
        self.map = os.path.join(self.dir, "image", "orvex-boot.map")
        self.payload = os.path.join(self.dir, "image", "payload.bin")
        self.symbols = phase_profile.nm(self.elf)

    def symbol(self, name):
        return self.symbols[name][0]

    def stack_and_heap(self, load, offset):
        """The boot stack and heap where the code runs after any self-copy,
        32-byte aligned inward (the loader fills 32 bytes a step)."""
        stack_bottom = load + offset + self.symbol("bss_end")
        stack_top = load + offset + self.symbol("stack_top")
        return (stack_bottom + 31) & ~31, (stack_top + boot_contract.HEAP_SIZE) & ~31, stack_top


def boot_counts(values):
    return exact_count(value(values, "cycles_start"), value(values, "cycles_end"),
                       value(values, "virtual_start"), value(values, "virtual_end"))


def run_calibration(loader, kernel):
    """The loader branching straight to the kernel: the count's own cost."""
    calibration = qemu_case.with_loader(
        qemu_case.machine().place(kernel, CALIBRATION_LOAD), loader,
        CALIBRATION_LOAD, 0)
    return boot_counts(qemu_case.run(calibration, TIMEOUT))


def run_boot(case, loader, dtb, calibration):
    offset = phase_profile.copy_offset(case.symbols, qemu_case.IMAGE_LOAD, case.kernel_size)
    fill_start, fill_end, stack_top = case.stack_and_heap(qemu_case.IMAGE_LOAD, offset)
    values = qemu_case.run(qemu_case.boot_machine(loader, case.image, dtb, qemu_case.IMAGE_LOAD,
                                                  (fill_start, fill_end)), TIMEOUT)
    if values.get("image") != "intact":
        raise RuntimeError(f"{case.name}: the kernel arrived corrupt")
    cost = boot_counts(values) - calibration
    phases, routines = phase_profile.profile(case.elf, case.map, case.image, loader, dtb,
                                   qemu_case.IMAGE_LOAD, case.kernel_size, cost, TIMEOUT)
    return {"cost": cost, "phases": phases, "routines": routines,
            "stack_used": stack_top - value(values, "written_low"),
            "heap_touched": value(values, "written_high") - stack_top}


def run_floor(case):
    values = qemu_case.run(qemu_case.machine().start_elf(os.path.join(case.dir, "floor.elf")),
                           TIMEOUT)
    stamps = value(values, "empty_end") - value(values, "empty_start")
    decode = exact_count(value(values, "decode_start"), value(values, "decode_end"),
                         value(values, "decode_virtual_start"), value(values, "decode_virtual_end"))
    return {"floor": decode - stamps,
            "crc": (value(values, "crc_end") - value(values, "crc_start")) - stamps,
            "heap": value(values, "heap_bytes")}


def run_stack(case, loader, dtb):
    """A boot with no self-copy, on one stack from entry to hand-off."""
    fill_start, fill_end, stack_top = case.stack_and_heap(STACK_LOAD, 0)
    values = qemu_case.run(qemu_case.boot_machine(loader, case.image, dtb, STACK_LOAD,
                                                  (fill_start, fill_end)), TIMEOUT)
    return {"stack_used": stack_top - value(values, "written_low"),
            "stack_size": stack_top - (STACK_LOAD + case.symbol("bss_end"))}


def compressed_sizes(case):
    with_filter = os.path.getsize(case.payload) - 4
    without = os.path.getsize(os.path.join(case.dir, "kernel-no-filter.xz"))
    return with_filter, without


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--loader", required=True)
    parser.add_argument("--default-image", required=True)
    parser.add_argument("cases", nargs="+")
    options = parser.parse_args()

    cases = [Case(options.build, name) for name in options.cases]
    dtb = os.path.join(options.build, "virt.dtb")
    qemu_case.dump_dtb(dtb)
    calibration = run_calibration(options.loader, os.path.join(cases[0].dir, "kernel.bin"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        boots = {c.name: pool.submit(run_boot, c, options.loader, dtb, calibration) for c in cases}
        floors = {c.name: pool.submit(run_floor, c) for c in cases}
        stack = pool.submit(run_stack, min(cases, key=lambda c: c.kernel_size), options.loader, dtb)
        boots = {k: f.result() for k, f in boots.items()}
        floors = {k: f.result() for k, f in floors.items()}
        stack = stack.result()
    report(cases, boots, floors, stack, calibration, options.default_image)


def report(cases, boots, floors, stack, calibration, default_image):
    lines = []

    def emit(name, number):
        lines.append(f"{name} {number}")

    print("Boot cost on the bootloader road (instructions, qemu-system-arm virt cortex-a15, "
          "-icount shift=0)")
    print(f"{'case':<10}{'kernel':>10}{'xz':>11}{'xz, no BCJ':>12}{'boot cost':>15}{'floor':>15}"
          f"{'ratio':>9}{'boot/B':>8}{'floor/B':>8}")
    for c in cases:
        b, f = boots[c.name], floors[c.name]
        with_filter, without = compressed_sizes(c)
        ratio = b["cost"] / f["floor"]
        print(f"{c.name:<10}{c.kernel_size:>10}{with_filter:>11}{without:>12}{b['cost']:>15,}"
              f"{f['floor']:>15,}{ratio:>9.5f}{b['cost'] / c.kernel_size:>8.1f}"
              f"{f['floor'] / c.kernel_size:>8.1f}")
        emit(f"boot_cost.{c.name}", b["cost"])
        emit(f"floor.{c.name}", f["floor"])
        emit(f"ratio.{c.name}", f"{ratio:.5f}")
        emit(f"payload_bytes.{c.name}", with_filter)
        emit(f"payload_bytes_no_branch_filter.{c.name}", without)

    print("\nWhere the difference goes (instructions; decode = in-boot decode minus the floor)")
    columns = SUMMARY_PHASES + ["other", "decode"]       # other: entry, memory start, driver
    print(f"{'case':<10}" + "".join(f"{p:>19}" for p in columns) + f"{'difference':>14}")
    for c in cases:
        b, f = boots[c.name], floors[c.name]
        phases = b["phases"]
        row = {p: phases[p] for p in SUMMARY_PHASES}
        row["other"] = sum(phases[p] for p in OTHER_PHASES)
        row["decode"] = phases["decode"] - f["floor"]
        print(f"{c.name:<10}" + "".join(f"{row[p]:>19,}" for p in columns) +
              f"{b['cost'] - f['floor']:>14,}")
        for p in phase_profile.PHASES:
            emit(f"phase.{p.replace(' ', '_').replace('-', '_')}.{c.name}", phases[p])
        emit(f"difference.{c.name}", b["cost"] - f["floor"])

    largest = max(cases, key=lambda c: (c.kernel_size, c.kind == "mixed"))
    print(f"\nRoutines outside the decoder, {largest.name} (instructions; string routines before "
          "the copy serve the device-tree library)")
    for name, count in sorted(boots[largest.name]["routines"].items(), key=lambda i: -i[1]):
        print(f"  {name:<45}{count:>12,}")
        emit(f"routine.{name.split()[0]}{'.before_copy' if 'before' in name else ''}.{largest.name}",
             count)

    total, by_subsystem, by_object = image_overhead.overhead(default_image, default_image[:-4] + ".map")
    print(f"\nImage overhead (bytes that are not payload) of {default_image}: {total} "
          f"({total / 1024:.1f} KiB; target 48 KiB)")
    for name, size in by_subsystem.items():
        print(f"  {name:<20}{size:>8}")
        emit(f"overhead.{name.replace(' ', '_').replace('.', '')}", size)
    print("  (zeros to 0x1000: the header page; zeros to .data: the 4 KiB alignment of the data\n"
          "  section behind the payload, 0 to 4095 bytes by payload size)")
    emit("overhead_bytes", total)
    print("  by object:")
    for name, size in sorted(by_object.items(), key=lambda item: -item[1]):
        print(f"    {name:<40}{size:>8}")
        emit(f"overhead.object.{name}", size)
    for c in cases:
        emit(f"overhead_bytes.{c.name}", image_overhead.overhead(c.image, c.map)[0])

    heap = floors[cases[0].name]["heap"]
    touched = max(b["heap_touched"] for b in boots.values())
    decode_stack = max(b["stack_used"] for b in boots.values())
    print(f"\nHeap: the decoder's three blocks take {heap} bytes of the 64 KiB heap "
          f"(highest byte written during a boot: {touched})")
    print(f"Boot stack high-water mark: {stack['stack_used']} of {stack['stack_size']} bytes "
          f"(target 2048; decode phase alone: {decode_stack})")
    print(f"Calibration: {calibration} instructions between the loader's and the kernel's reads, "
          "taken off every boot cost")
    emit("heap_bytes", heap)
    emit("heap_touched_bytes", touched)
    emit("stack_high_water_bytes", stack["stack_used"])
    emit("stack_high_water_decode_bytes", decode_stack)
    emit("calibration_instructions", calibration)
    emit("crc_table_floor_instructions", floors[cases[0].name]["crc"])
    print()
    print("\n".join(lines))


main()
