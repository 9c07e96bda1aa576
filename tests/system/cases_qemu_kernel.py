"""Through QEMU's own loader the kernel starts sound at RAM + 0x8000, with or without a self-copy.

QEMU's -kernel puts the image 0x10000 above the start of RAM and enters it
at offset 0. The kernel must start at RAM + 0x8000 with r0 = 0, QEMU's r1
and QEMU's device tree unchanged in r2, in supervisor mode with IRQ and FIQ
masked and the MMU and data cache off, both for a small kernel (no
self-copy) and for a large one (the image must first move out of the
kernel's way). The RAM above the image holds a pattern, not zeros."""
import collections
import os

import boot_contract
import images
import kernel_report
import qemu_machine
from system_case import QEMU_TIMEOUT, Outcome

Case = collections.namedtuple("Case", "name kernel")

CASES = [
    Case("qemu-kernel-small", "small_kernel"),
    Case("qemu-kernel-large", "large_kernel"),
]


def run(ctx, case):
    image_dir, work = ctx.directories(case.name)
    kernel = getattr(ctx, case.kernel)
    image = images.build_image(ctx.build, image_dir, kernel)

    # The test kernel booted directly shows what QEMU itself passes.
    timeout = QEMU_TIMEOUT[case.kernel]
    direct = qemu_machine.Machine(icount=True).kernel(kernel).run(work, timeout)
    passed = kernel_report.parse(direct.console)
    if passed is None:
        return Outcome([f"the test kernel alone did not start ({direct.describe()})"])

    machine = qemu_machine.Machine(icount=True).kernel(image.path)
    tree = machine.dump_tree(work, "qemu-dtb.bin")
    # Above the image: bss, stack, heap and any self-copy with its own.
    image_end = machine.kernel_address + os.path.getsize(image.path)
    machine.dirty_memory(work, (image_end + 31) // 32 * 32, 2 * os.path.getsize(kernel) + (1 << 20))
    booted = machine.run(work, timeout)
    faults = kernel_report.handoff_faults(booted, work,
                                          entry=qemu_machine.RAM_BASE["virt"] + boot_contract.KERNEL_TEXT_OFFSET,
                                          r1=passed["r1"], r2=passed["r2"], tree=tree)
    if faults:
        return Outcome(faults)
    report = kernel_report.parse(booted.console)
    spent = (kernel_report.instructions_to_entry(report)
             - kernel_report.instructions_to_entry(passed))
    return Outcome([], f"about {spent:,} instructions from image entry to kernel entry")


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
