#!/usr/bin/python3
"""The HYP roads. QEMU's own loader (-kernel, virtualization=on) enters the
image in HYP mode: the kernel must start in HYP mode at RAM + 0x8000 with
r0 = 0, QEMU's r1 and QEMU's device tree unchanged in r2, the HYP MMU and
data cache off and HVBAR on the image's hyp_handoff_vectors, in the copy
when the kernel is large enough to force a self-copy (the stub's vectors
must follow the copy), on a Cortex-A15 and a Cortex-A7.

A loader enters loader_reentry directly, as the EFI stub does, with r0 =
destination, r1 = a device tree, r2 = its size: the test loader in
supervisor mode with the MMU off and in HYP mode with the HYP MMU off, the
HYP-MMU loader in HYP mode with a HYP identity map and the caches on. The
kernel must start in the mode it was entered in, at the destination, with
r1 = 0xffffffff, r2 = the tree and, in HYP mode, HVBAR on the image's
hyp_handoff_vectors and the HYP MMU and data cache off."""
import collections
import os
import struct

import boot_contract
import images
import kernel_report
import loaders
import qemu_machine
from system_case import QEMU_TIMEOUT, Outcome

MODE_MASK, MODE_SVC, MODE_HYP = 0x1F, 0x13, 0x1A
MMU_AND_DATA_CACHE = 0x5

# QEMU's loader: the destination at the memory start (RAM) + 0x8000.
QEMU_DESTINATION = qemu_machine.RAM_BASE["virt"] + boot_contract.KERNEL_TEXT_OFFSET

# Re-entry: placements clear of QEMU's own tree (the first MiB of RAM) and
# of the loaders at the top of 512 MiB.
REENTRY_IMAGE_AT = 0x40200000
REENTRY_TREE_AT = 0x40100000
REENTRY_DESTINATION = 0x41008000
FIRMWARE_MACHINE_NUMBER = 0xFFFFFFFF
MEMORY = "512M"

# road: "qemu" (-kernel), "reentry" (the test loader, staying in the mode
# the machine starts in) or "reentry-hyp-mmu" (the HYP-MMU loader);
# virtualization: the machine starts in HYP mode.
Case = collections.namedtuple("Case", "name road kernel cpu virtualization")

CASES = [
    Case("hyp-qemu-kernel-small-a15", "qemu", "small_kernel", "cortex-a15", True),
    Case("hyp-qemu-kernel-small-a7", "qemu", "small_kernel", "cortex-a7", True),
    Case("hyp-qemu-kernel-large-a15", "qemu", "large_kernel", "cortex-a15", True),
    Case("hyp-qemu-kernel-large-a7", "qemu", "large_kernel", "cortex-a7", True),
    Case("reentry-svc-mmu-off", "reentry", "small_kernel", "cortex-a15", False),
    Case("reentry-hyp-mmu-off", "reentry", "small_kernel", "cortex-a15", True),
    Case("reentry-hyp-mmu-on", "reentry-hyp-mmu", "small_kernel", "cortex-a15", True),
]


def machine(case, memory):
    return qemu_machine.Machine(cpu=case.cpu, memory=memory,
                                options=",virtualization=on" if case.virtualization else "")


def handoff_vectors(image, load, destination):
    """Where hyp_handoff_vectors lie at the hand-off: in the image as loaded,
    or, when the kernel reaches past runtime_setup (heap end + 16 KiB lies
    above the destination here), in the copy at destination + kernel size +
    0x900 rounded down to 256, which starts with reloc_resume's 32-byte
    boundary."""
    symbols = images.symbols(image.elf)
    vectors = load + symbols["hyp_handoff_vectors"]
    size = struct.unpack_from("<I", image.read(), symbols["payload_size_offset"])[0]
    if destination + size <= load + symbols["runtime_setup"]:
        return vectors
    copy_destination = boot_contract.copy_destination(destination, size)
    copy_source = (load + symbols["reloc_resume"]) & ~31
    return vectors + copy_destination - copy_source


def qemu_road(ctx, case, image, work):
    """QEMU's loader; the test kernel booted directly first shows what QEMU
    itself passes in r1 and r2."""
    kernel = getattr(ctx, case.kernel)
    direct = machine(case, "256M").kernel(kernel).run(work, QEMU_TIMEOUT[case.kernel])
    passed = kernel_report.parse(direct.console)
    if passed is None:
        raise RuntimeError(f"the test kernel alone did not start ({direct.describe()})")
    booting = machine(case, "256M").kernel(image.path)
    tree = booting.dump_tree(work, "qemu-dtb.bin")
    image_at = booting.kernel_address
    image_end = image_at + os.path.getsize(image.path)
    booting.dirty_memory(work, (image_end + 31) // 32 * 32, 2 * os.path.getsize(kernel) + (1 << 20))
    booted = booting.run(work, QEMU_TIMEOUT[case.kernel])
    expected = dict(entry=QEMU_DESTINATION, r1=passed["r1"], r2=passed["r2"], tree=tree,
                    hvbar=handoff_vectors(image, image_at, QEMU_DESTINATION))
    return booted, expected


def reentry_machine(ctx, case, image, work):
    """The machine of a re-entry case, and what its kernel must see."""
    booting = machine(case, MEMORY)
    tree = booting.dump_tree(work, "given-dtb.bin")
    entry = REENTRY_IMAGE_AT + images.symbols(image.elf)["loader_reentry"]
    booting.place(image.path, REENTRY_IMAGE_AT)
    booting.place(os.path.join(work, "given-dtb.bin"), REENTRY_TREE_AT)
    if case.road == "reentry":
        loaders.test_loader(booting, ctx.loader, entry, 0, REENTRY_DESTINATION, REENTRY_TREE_AT,
                            len(tree))
    else:
        loaders.hyp_mmu_loader(booting, ctx.hyp_mmu_loader, entry, REENTRY_DESTINATION,
                               REENTRY_TREE_AT, len(tree))
    expected = dict(entry=REENTRY_DESTINATION, r1=FIRMWARE_MACHINE_NUMBER, r2=REENTRY_TREE_AT,
                    tree=tree, hvbar=REENTRY_IMAGE_AT + images.symbols(image.elf)["hyp_handoff_vectors"])
    return booting, expected


def reentry_road(ctx, case, image, work):
    booting, expected = reentry_machine(ctx, case, image, work)
    return booting.run(work, QEMU_TIMEOUT[case.kernel]), expected


def mode_faults(report, mode):
    """The kernel entered in mode with the MMU and data cache off in that
    mode's control register (HSCTLR in HYP mode, SCTLR otherwise)."""
    faults = []
    cpsr = report.get("cpsr", 0)
    if cpsr & MODE_MASK != mode:
        faults.append(f"entered in mode {cpsr & MODE_MASK:#x}, expected {mode:#x}")
    control = "hsctlr" if mode == MODE_HYP else "sctlr"
    if report.get(control, MMU_AND_DATA_CACHE) & MMU_AND_DATA_CACHE:
        faults.append(f"MMU or data cache on at entry "
                      f"({control} {kernel_report.show(report.get(control))})")
    return faults


def faults_of(case, booted, work, expected):
    report = kernel_report.parse(booted.console)
    if report is None:
        return [f"the kernel was never entered ({booted.describe()}); "
                f"console: {booted.console[-300:]!r}"]
    faults = []

    def expect(key, wanted):
        if report.get(key) != wanted:
            faults.append(f"{key} = {kernel_report.show(report.get(key))}, "
                          f"expected {kernel_report.show(wanted)}")

    for key in ("entry", "r1", "r2"):
        expect(key, expected[key])
    expect("r0", 0)
    mode = MODE_HYP if case.virtualization else MODE_SVC
    faults += mode_faults(report, mode)
    if mode == MODE_HYP:
        expect("hvbar", expected["hvbar"])
    if report.get("image_crc") != report.get("image_crc_expected"):
        faults.append("the decoded kernel image differs from the one that was packed")
    faults += kernel_report.tree_faults(report, work, expected["tree"])
    if report.get("verdict") != "sound" or booted.status != 0:
        faults.append(f"kernel verdict {report.get('verdict')!r}, {booted.describe()}")
    return faults


def run(ctx, case):
    image_dir, work = ctx.directories(case.name)
    image = images.build_image(ctx.build, image_dir, getattr(ctx, case.kernel))
    road = qemu_road if case.road == "qemu" else reentry_road
    booted, expected = road(ctx, case, image, work)
    return Outcome(faults_of(case, booted, work, expected))


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]

