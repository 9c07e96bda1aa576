"""Every cache call of a real boot, with its range and in order, up to the kernel's first instruction.

QEMU models no caches, so a boot succeeds whether or not the image cleans
what it must; these tests watch the calls themselves (call_trace.py) on the
unmodified image and compare them with what the start-up road must do,
computed from the ELF symbols and the loader's values:
- bootloader road with a self-copy (early caches): enable, the clean of the
  copy [copy destination, the copy's stack_top), the clean of the kernel
  [destination, destination + kernel size), disable;
- bootloader road without a copy, caches deferred: the enable comes once
  the bss is zero, then the kernel clean and disable;
- firmware road under UEFI firmware (AAVMF32, MMU on): the clean of the
  run [cpu_cache_dispatch, end of loader_reentry), the clean of the tree
  [tree, tree + the size the EFI stub passed), no enable, then the kernel
  clean and disable;
- loader_reentry entered by a loader with the MMU off, in supervisor mode
  and in HYP mode: the tree is cleaned with the caches-deferred flag set and
  the caches are enabled once the bss is zero; in HYP mode with the HYP MMU
  on nothing is enabled.
Nothing may follow the disable. Each boot must also hand over soundly."""
import collections
import os
import tempfile

import boot_contract
import call_trace
import cases_hyp
import cases_test_loader
import firmware_image
import gdb_remote
import images
import kernel_report
import qemu_machine
from expected_calls import Symbols, call_faults, clean, disable, enable
from system_case import QEMU_TIMEOUT, Outcome

TIMEOUT = QEMU_TIMEOUT["small_kernel"]
FIRMWARE_TIMEOUT = 60
FIRMWARE_MEMORY = (qemu_machine.RAM_BASE["virt"], 512 << 20)
FIRMWARE_MACHINE_NUMBER = 0xFFFFFFFF

# road: how the image is entered; mmu: the control register whose M bit
# (bit 0) the caller must have left as given at loader_reentry.
Case = collections.namedtuple("Case", "name road mmu", defaults=(None,))
CASES = [
    Case("cache-trace-loader-self-copy", "loader-self-copy"),
    Case("cache-trace-loader-deferred", "loader-deferred"),
    Case("cache-trace-firmware", "firmware", ("SCTLR", 1)),
    Case("cache-trace-reentry-mmu-off", "reentry-svc-mmu-off", ("SCTLR", 0)),
    Case("cache-trace-reentry-hyp-mmu-off", "reentry-hyp-mmu-off", ("HSCTLR", 0)),
    Case("cache-trace-reentry-hyp-mmu-on", "reentry-hyp-mmu-on", ("HSCTLR", 1)),
]

def handoff_run(symbols, base):
    """(start, lowest end, highest end) of the clean of the code that runs
    around the MMU switch: from cpu_cache_dispatch to the end of
    loader_reentry, and not into the routine after it."""
    return (base + symbols.address("cpu_cache_dispatch"), base + symbols.end("loader_reentry"),
            base + symbols.next_routine("loader_reentry"))


def reentry_faults(case, reentry, tree, size):
    """What loader_reentry must have been given on this road."""
    if reentry is None:
        return ["loader_reentry was never entered"]
    faults = []
    if (reentry.tree, reentry.size) != (tree, size) or reentry.size != reentry.tree_size:
        faults.append(f"loader_reentry got tree {reentry.tree:#x} of {reentry.size:#x} bytes; "
                      f"the tree there holds {reentry.tree_size:#x}, expected {tree:#x}")
    register, mmu = case.mmu
    value = reentry.hsctlr if register == "HSCTLR" else reentry.sctlr
    if value is None or value & 1 != mmu:
        faults.append(f"the road needs the MMU {'on' if mmu else 'off'} at loader_reentry "
                      f"({register} {value!r})")
    return faults


# --- roads: the machine, where the image runs, the expected calls ------------

Road = collections.namedtuple("Road", "machine bases kernel_entry expected judge")


def loader_self_copy(ctx, case, image, work, symbols, kernel_size):
    """Loaded 4 KiB above the destination, the image turns its caches on at
    once and then copies itself above the kernel, which would overwrite its
    start-up code."""
    destination = cases_test_loader.HEAP_WINDOW_DESTINATION
    load_at = destination + 0x1000
    tree = cases_test_loader.destination_in_heap_tree()
    copy = boot_contract.copy_destination(destination, kernel_size)
    offset = copy - ((load_at + symbols.address("reloc_resume")) & ~31)
    expected = [enable(destination),
                clean(copy, load_at + symbols.address("stack_top") + offset, False, destination),
                clean(destination, destination + kernel_size, False, destination),
                disable(destination)]
    return Road(cases_test_loader.loader_machine(ctx, work, image, load_at, tree),
                [load_at, load_at + offset], destination, lambda reentry: expected,
                lambda booted, reentry: loader_handoff_faults(booted, work, destination, tree))


def loader_deferred(ctx, case, image, work, symbols, kernel_size):
    """1 MiB below the destination the image's page table could hit its own
    bss, so its caches wait for the bss to be zeroed; there is room above
    the heap, so it does not copy itself."""
    destination = cases_test_loader.HEAP_WINDOW_DESTINATION
    load_at = destination - 0x100000
    tree = cases_test_loader.destination_in_heap_tree()
    expected = [enable(destination, bss_zero=True),
                clean(destination, destination + kernel_size, False, destination),
                disable(destination)]
    return Road(cases_test_loader.loader_machine(ctx, work, image, load_at, tree), [load_at],
                destination, lambda reentry: expected,
                lambda booted, reentry: loader_handoff_faults(booted, work, destination, tree))


def loader_handoff_faults(booted, work, destination, tree):
    if booted is None:
        return []
    return kernel_report.handoff_faults(booted, work, entry=destination,
                                        r1=cases_test_loader.MACHINE_NUMBER,
                                        r2=cases_test_loader.BOOT_INFO_AT, tree=tree)


def reentry(ctx, case, image, work, symbols, kernel_size):
    """A loader enters loader_reentry directly, as the EFI stub does."""
    hyp_case = next(c for c in cases_hyp.CASES if c.name == case.road)
    machine, handed = cases_hyp.reentry_machine(ctx, hyp_case, image, work)
    base, destination, tree = cases_hyp.REENTRY_IMAGE_AT, handed["entry"], handed["r2"]
    deferred = case.mmu[1] == 0
    start, end_low, end_high = handoff_run(symbols, base)
    expected = [clean(start, end_low, False, destination, end_high),
                clean(tree, tree + len(handed["tree"]), deferred, destination)]
    if deferred:
        expected.append(enable(destination, bss_zero=True))
    expected += [clean(destination, destination + kernel_size, False, destination),
                 disable(destination)]

    def judge(booted, reentry):
        faults = reentry_faults(case, reentry, tree, len(handed["tree"]))
        return faults + (cases_hyp.faults_of(hyp_case, booted, work, handed) if booted else [])
    return Road(machine, [base], destination, lambda reentry: expected, judge)


def firmware(ctx, case, image, work, symbols, kernel_size):
    """UEFI firmware starts the image as an EFI application; the EFI stub
    re-enters the start-up code with the firmware's MMU on."""
    machine = qemu_machine.Machine(memory="512M").uefi().kernel(image.path, append="root=/dev/vda")

    def expected(reentry):
        if reentry is None:
            return []
        start, end_low, end_high = handoff_run(symbols, road.bases[0])
        destination = reentry.destination
        return [clean(start, end_low, False, destination, end_high),
                clean(reentry.tree, reentry.tree + reentry.size, False, destination),
                clean(destination, destination + kernel_size, False, destination),
                disable(destination)]

    def judge(booted, reentry):
        if reentry is None:
            return reentry_faults(case, None, None, None)
        faults = reentry_faults(case, reentry, reentry.tree, reentry.tree_size)
        if booted is None:
            return faults
        report = kernel_report.parse(booted.console)
        if report is None:
            return faults + [f"the kernel was never entered ({booted.describe()})"]
        for key, wanted in (("entry", reentry.destination), ("r0", 0),
                            ("r1", FIRMWARE_MACHINE_NUMBER), ("r2", reentry.tree)):
            if report.get(key) != wanted:
                faults.append(f"{key} = {kernel_report.show(report.get(key))}, "
                              f"expected {kernel_report.show(wanted)}")
        if report.get("verdict") != "sound" or booted.status != 0:
            faults.append(f"kernel verdict {report.get('verdict')!r}, {booted.describe()}")
        return faults
    road = Road(machine, [], None, expected, judge)
    return road


ROADS = {"loader-self-copy": loader_self_copy, "loader-deferred": loader_deferred,
         "firmware": firmware, "reentry-svc-mmu-off": reentry,
         "reentry-hyp-mmu-off": reentry, "reentry-hyp-mmu-on": reentry}


def run(ctx, case):
    image_dir, work = ctx.directories(case.name)
    image = images.build_image(ctx.build, image_dir, ctx.small_kernel)
    symbols = Symbols(image.elf)
    road = ROADS[case.road](ctx, case, image, work, symbols, os.path.getsize(ctx.small_kernel))
    timeout = FIRMWARE_TIMEOUT if case.road == "firmware" else TIMEOUT
    with tempfile.TemporaryDirectory(prefix="orvex-gdb-") as sockets:
        socket_path = os.path.join(sockets, "gdb.sock")
        with road.machine.gdbstub(socket_path).start(work) as qemu:
            try:
                client = gdb_remote.Client(socket_path, lambda: qemu.process.poll() is None)
            except gdb_remote.Closed as error:
                return Outcome([f"{error}: {qemu.finish(0).describe()}"])
            try:
                if not road.bases:
                    firmware_image.wait_for_stub(client, work, timeout)
                    road.bases.append(firmware_image.image_base(client, *FIRMWARE_MEMORY,
                                                                image.read()[:64]))
                trace = call_trace.record(client, symbols, road.bases, road.kernel_entry, timeout)
                if trace.kernel_entered:
                    client.detach()
            finally:
                client.close()
            booted = qemu.finish(timeout) if trace.kernel_entered else None
    faults = call_faults(trace, road.expected(trace.reentry), symbols)
    faults += road.judge(booted, trace.reentry)
    return Outcome(faults, f"{len(trace.calls)} cache calls traced")


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
