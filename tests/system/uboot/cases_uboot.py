"""Under U-Boot the image boots on both roads, in SVC and in HYP mode.

U-Boot (Debian's qemu_arm build) is the machine's boot ROM, driven at its
prompt over the serial console: the image lies on the FAT partition of a
virtio disk, "load" reads it to LOAD and "setenv bootargs" gives the
command line.

- uboot-bootz: "bootz" enters the image as a bootloader, with U-Boot's own
  tree. The test kernel must start at RAM + 0x8000 (the start of RAM is
  LOAD's 128 MiB boundary) with r0 = 0, r1 = the arch_number that "bdinfo"
  shows, r2 = the tree that U-Boot says it boots with, in supervisor mode
  with IRQ and FIQ masked and the MMU and data cache off, its image
  intact; the tree whole and valid, its "/chosen" holding the bootargs and
  U-Boot's version, its memory node U-Boot's DRAM bank.
- uboot-bootefi: "bootefi" starts the image as an EFI application. The EFI
  test kernel is judged as under AAVMF32 (the stub's lines, r1 =
  0xffffffff, "/chosen" with the options and the UEFI properties, the
  runtime regions' virtual addresses, the kernel region, the tables); the
  final map is a whole number of U-Boot's 40-byte descriptors, and its
  loader-code region (under U-Boot only the image) holds the image up to
  the end of its decompressor heap; the kernel starts in supervisor mode
  with the MMU and data cache off.
- uboot-bootefi-hyp: the same on a machine that starts in HYP mode, where
  U-Boot runs EFI applications in HYP mode with its HYP MMU on: the stub
  says so, and the kernel starts in HYP mode with HSCTLR's MMU and
  data-cache bits clear and HVBAR on the hand-off vectors of the image,
  at the start of that loader-code region.
"""
import collections
import os
import re
import struct

import boot_contract
import cases_hyp
import efi_cases
import fat_disk
import fdt_reader
import images
import kernel_report
import qemu_machine
from system_case import Outcome, fresh_directory

TIMEOUT = 60
LOAD = 0x42000000           # clear of QEMU's tree (first MiB) and of U-Boot (top of RAM)
MEMORY_START = LOAD & ~0x7FFFFFF
UBOOT_DESCRIPTOR_SIZE = 40  # U-Boot's memory descriptor has no padding
LOADER_CODE = 1
OPTIONS = "console=ttyAMA0 root=/dev/vda rw"

Context = collections.namedtuple("Context", "build kernel efi_kernel")
Case = collections.namedtuple("Case", "name road hyp")
CASES = [
    Case("uboot-bootz", "bootz", False),
    Case("uboot-bootefi", "bootefi", False),
    Case("uboot-bootefi-hyp", "bootefi", True),
]


def boot(ctx, case):
    """(image, serial console transcript, QEMU run, working directory, the
    prompt text still awaited or None) of one boot through U-Boot."""
    base = os.path.join(ctx.build, "uboot", case.name)
    work = fresh_directory(os.path.join(base, "run"))
    kernel = ctx.kernel if case.road == "bootz" else ctx.efi_kernel
    image = images.build_image(ctx.build, os.path.join(base, "image"), kernel)
    disk = fat_disk.partitioned_disk(os.path.join(work, "disk.img"), {"orvex.img": image.path})
    start = (f"bootz {LOAD:#x} - ${{fdtcontroladdr}}" if case.road == "bootz"
             else f"bootefi {LOAD:#x} ${{fdtcontroladdr}}")
    dialogue = qemu_machine.uboot_dialogue([
        "virtio scan", f"load virtio 0:1 {LOAD:#x} orvex.img", f"setenv bootargs {OPTIONS}",
        "bdinfo", start])
    machine = qemu_machine.Machine(memory="512M",
                                   options=",virtualization=on" if case.hyp else "")
    booted = machine.uboot(dialogue).virtio_disk(disk).run(work, TIMEOUT)
    return image, booted.serial, booted, work, dialogue.waiting_for()


# What U-Boot says about itself ("bdinfo", the banner, "bootz").
FACTS = {
    "arch_number": r"arch_number = (0x[0-9a-f]+)",
    "tree address": r"(?:Device Tree in place at|Loading Device Tree to) ([0-9a-f]+)",
    "DRAM start": r"-> start\s+= (0x[0-9a-f]+)",
    "DRAM size": r"-> size\s+= (0x[0-9a-f]+)",
    "version": r"U-Boot (\S+) \(",
}


def uboot_facts(serial):
    """(name -> text, faults) of FACTS in U-Boot's output."""
    facts, faults = {}, []
    for name, pattern in FACTS.items():
        found = re.search(pattern, serial)
        if found is None:
            faults.append(f"U-Boot did not show its {name}")
        else:
            facts[name] = found.group(1)
    return facts, faults


def bootz_faults(serial, booted, work):
    facts, faults = uboot_facts(serial)
    if faults:
        return faults
    faults = kernel_report.handoff_faults(booted, work, entry=MEMORY_START + boot_contract.KERNEL_TEXT_OFFSET,
                                          r1=int(facts["arch_number"], 16),
                                          r2=int(facts["tree address"], 16))
    report = kernel_report.parse(booted.console) or {}
    path = os.path.join(work, kernel_report.TREE_FILE)
    if report.get("dtb_file") != kernel_report.TREE_FILE or not os.path.exists(path):
        return faults + ["no device tree at r2"]
    with open(path, "rb") as f:
        tree = f.read()
    if (tree[:4] != b"\xd0\x0d\xfe\xed" or struct.unpack_from(">I", tree, 4)[0] != len(tree)
            or report.get("dtb_size") != len(tree)):
        return faults + [f"the tree at r2 is not a whole device tree ({len(tree)} bytes)"]
    chosen = fdt_reader.node_properties(tree, "/chosen") or {}
    for name, wanted in (("bootargs", OPTIONS), ("u-boot,version", facts["version"])):
        if chosen.get(name) != wanted.encode() + b"\0":
            faults.append(f"/chosen {name} {chosen.get(name)!r}, expected {wanted!r}")
    start, size = int(facts["DRAM start"], 16), int(facts["DRAM size"], 16)
    memory = fdt_reader.node_properties(tree, f"/memory@{start:x}") or {}
    if memory.get("reg") != struct.pack(">QQ", start, size):
        faults.append(f"memory node {memory.get('reg')!r}, U-Boot's bank is {start:#x}+{size:#x}")
    return faults


def image_region_faults(image, memory_map, hvbar=None):
    """The image as the firmware loaded it: a loader-code region (under
    U-Boot only the image is loader code) that holds it up to the end of its
    decompressor heap; in HYP mode it starts where HVBAR, on the image's
    hyp_handoff_vectors, says the image lies."""
    symbols = images.symbols(image.elf)
    heap_end = symbols["stack_top"] + boot_contract.HEAP_SIZE
    load = None if hvbar is None else hvbar - symbols["hyp_handoff_vectors"]
    if any(d[0] == LOADER_CODE and load in (None, d[1]) and d[3] * 4096 >= heap_end
           for d in memory_map):
        return []
    where = "" if load is None else f" at {load:#x} (HVBAR {hvbar:#x})"
    return [f"no loader-code region holds the image{where} up to its heap's end "
            f"({heap_end:#x} bytes)"]


def bootefi_faults(case, image, serial, booted, work, kernel):
    efi_case = efi_cases.Case(case.name, "cortex-a15", "efi_kernel", OPTIONS, False, True)
    judged = efi_cases.judge(work, efi_case, booted, serial,
                             lambda entry: entry + os.path.getsize(kernel))
    faults = list(judged.faults)
    mode = "HYP" if case.hyp else "SVC"
    if f"EFI stub: Entering in {mode} mode with MMU enabled" not in serial:
        faults.append(f"the stub did not say it was entered in {mode} mode with the MMU on")
    if judged.report is None or not judged.chosen:
        return faults, ""
    desc_size, = struct.unpack(">I", judged.chosen["orvex,uefi-mmap-desc-size"])
    if desc_size != UBOOT_DESCRIPTOR_SIZE:
        faults.append(f"descriptor size {desc_size}, U-Boot's is {UBOOT_DESCRIPTOR_SIZE}")
    faults += cases_hyp.mode_faults(judged.report,
                                    cases_hyp.MODE_HYP if case.hyp else cases_hyp.MODE_SVC)
    faults += image_region_faults(image, judged.memory_map,
                                  judged.report.get("hvbar", 0) if case.hyp else None)
    stub_mode, kernel_mode = efi_cases.modes(serial, judged.report)
    return faults, f"firmware left {stub_mode} mode, kernel entered in {kernel_mode} mode"


def run(ctx, case):
    image, serial, booted, work, waiting = boot(ctx, case)
    if waiting is not None:
        return Outcome([f"U-Boot never showed {waiting!r} ({booted.describe()}); "
                        f"console: {serial[-400:]!r}"])
    if case.road == "bootz":
        return Outcome(bootz_faults(serial, booted, work))
    return Outcome(*bootefi_faults(case, image, serial, booted, work, ctx.efi_kernel))


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
