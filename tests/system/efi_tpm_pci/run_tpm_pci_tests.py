#!/usr/bin/python3
"""The TPM event log and the PCI bus-master disable under UEFI firmware
(AAVMF32): the firmware starts the image around the probe kernel, which
reports what it finds. Every test runs in its own directory; a test with a
TPM starts its own swtpm and stops it by its process id. Prints one PASS or
FAIL line per test and then "N passed, N failed".

- efi-tpm-log: with a TPM 2.0 the kernel finds the log table: version 2,
  a first entry that is the Spec ID event, entries that walk exactly to
  `size`, a zero tail, and a final_events_size that is the size of the
  final events logged before the copy; no message on the console.
- efi-tpm-absent: without a TPM no table and no message.
- efi-pci-bridge: a bridge with a device behind it; without
  "disable_early_pci_dma" the bridge masters the bus, with it the bridge's
  command word is the same with Bus Master Enable clear.

usage: run_tpm_pci_tests.py --build DIR --kernel PROBE [TEST ...]
"""
import argparse
import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import images  # noqa: E402
import kernel_report  # noqa: E402
import qemu_machine  # noqa: E402
import tcg_log  # noqa: E402

FIRMWARE_CODE = "/usr/share/AAVMF/AAVMF32_CODE.fd"
FIRMWARE_VARS = "/usr/share/AAVMF/AAVMF32_VARS.fd"
SERIAL = "serial.log"
TIMEOUT = 60
SWTPM_START_SECONDS = 10
# The probe reads the configuration space through the tree's ECAM window,
# which must lie below 4 GiB. Without a virtual map the configuration-table
# pointers stay physical addresses.
MACHINE = ",highmem=off"
OPTIONS = "efi=novamap"
BRIDGE = ["-device", "pci-bridge,chassis_nr=1,id=br1", "-device", "virtio-rng-pci,bus=br1,addr=1"]
BUS_MASTER = 0x4
ERROR_MARK = "EFI stub: ERROR"


def firmware_args(work):
    vars_copy = os.path.join(work, "vars.fd")
    shutil.copyfile(FIRMWARE_VARS, vars_copy)
    args = qemu_machine.machine_args(memory="512M", machine_options=MACHINE)
    args[args.index("-serial") + 1] = f"file:{SERIAL}"
    return args + ["-drive", f"if=pflash,format=raw,readonly=on,file={FIRMWARE_CODE}",
                   "-drive", f"if=pflash,format=raw,file={vars_copy}"]


class Swtpm:
    """A TPM 2.0 emulator on a socket in a temporary directory of its own."""

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="orvex-swtpm-")
        self.socket = os.path.join(self.directory, "sock")
        self.process = subprocess.Popen(
            ["swtpm", "socket", "--tpm2", "--tpmstate", f"dir={self.directory}",
             "--ctrl", f"type=unixio,path={self.socket}"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + SWTPM_START_SECONDS
        while not os.path.exists(self.socket):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.__exit__(None, None, None)
                raise RuntimeError("swtpm did not open its socket")
            time.sleep(0.05)
        return self

    def qemu_args(self):
        return ["-chardev", f"socket,id=chrtpm,path={self.socket}",
                "-tpmdev", "emulator,id=tpm0,chardev=chrtpm",
                "-device", "tpm-tis-device,tpmdev=tpm0"]

    def __exit__(self, *exc):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        shutil.rmtree(self.directory, ignore_errors=True)


class Boot:
    def __init__(self, work, report, serial, run):
        self.work, self.report, self.serial, self.run = work, report, serial, run

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()


def boot(ctx, name, extra_args, options):
    """(Boot, faults) of one firmware boot of the probe image."""
    work = os.path.join(ctx.base, name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run = qemu_machine.run(firmware_args(work) + extra_args +
                           ["-kernel", ctx.image.path, "-append", options], work, TIMEOUT)
    serial = qemu_machine.read_text(os.path.join(work, SERIAL))
    report = kernel_report.parse(run.console)
    result = Boot(work, report, serial, run)
    if report is None:
        return result, [f"the probe kernel was never entered ({run.describe()}); "
                        f"firmware console: {serial[-400:]!r}"]
    faults = []
    if report.get("verdict") != "sound" or run.status != 0:
        faults.append(f"probe verdict {report.get('verdict')!r}, {run.describe()}")
    if ERROR_MARK in serial:
        faults.append("error on the firmware console: " +
                      serial[serial.index(ERROR_MARK):].splitlines()[0])
    return result, faults


def tpm_log(ctx):
    with Swtpm() as tpm:
        result, faults = boot(ctx, "efi-tpm-log", tpm.qemu_args(), OPTIONS)
    if faults:
        return faults, ""
    if result.report.get("tpm-log-table.bin") != "written":
        return [f"no TPM log table (tpm_log_table {result.report.get('tpm_log_table')!r})"], ""
    table = tcg_log.LogTable(result.read("tpm-log-table.bin"))
    if table.version != 2:
        return [f"version {table.version}, expected 2 (the crypto-agile format)"], ""
    if table.tail != bytes(3):
        faults.append(f"table tail {table.tail.hex()}, expected three zero bytes")
    digest_sizes = tcg_log.spec_id(table.log)
    if digest_sizes is None:
        return faults + ["the log's first entry is no Spec ID event"], ""
    entries, end = tcg_log.walk_crypto_agile(table.log, digest_sizes)
    if end != table.size:
        faults.append(f"the entries walk to {end}, not to size {table.size}")
    if len(entries) < 2:
        faults.append("the log holds no event after the Spec ID entry")
    if result.report.get("final-events-table.bin") != "written":
        return faults + ["no final-events table"], ""
    number, sums = tcg_log.final_event_prefix_sums(result.read("final-events-table.bin"),
                                                   digest_sizes)
    if table.final_events_size not in sums:
        faults.append(f"final_events_size {table.final_events_size} is no sum of the first "
                      f"final events (sums {sums})")
    algorithms = "/".join(tcg_log.ALGORITHMS.get(a, hex(a)) for a in digest_sizes)
    note = (f"format 2 log, {algorithms}, {len(entries)} entries in {table.size} bytes; "
            f"final_events_size {table.final_events_size} "
            f"({sums.index(table.final_events_size) if table.final_events_size in sums else '?'}"
            f" events), {number} final events at kernel entry")
    return faults, note


def tpm_absent(ctx):
    result, faults = boot(ctx, "efi-tpm-absent", [], OPTIONS)
    if faults:
        return faults, ""
    if result.report.get("tpm_log_table") != "none":
        faults.append(f"a TPM log table without a TPM ({result.report.get('tpm_log_table')!r})")
    if "event log" in result.serial:
        faults.append("an event-log message without a TPM")
    return faults, ""


def bridge_command(result):
    """The command word of the one bridge on bus 0, or None."""
    if result.report.get("pci_bridge") is None:
        return None
    return result.report.get(f"pci_00_{result.report['pci_bridge']:02x}_command")


def pci_bridge(ctx):
    default, faults = boot(ctx, "efi-pci-default", BRIDGE, OPTIONS)
    disabled, more = boot(ctx, "efi-pci-disable-dma", BRIDGE, OPTIONS + ",disable_early_pci_dma")
    faults += more
    if faults:
        return faults, ""
    before, after = bridge_command(default), bridge_command(disabled)
    if before is None or after is None:
        return [f"no bridge on bus 0 (ecam {default.report.get('ecam')!r})"], ""
    if not before & BUS_MASTER:
        faults.append(f"without the option the bridge does not master the bus ({before:#06x})")
    if after != before & ~BUS_MASTER:
        faults.append(f"with the option the bridge's command word is {after:#06x}, "
                      f"expected {before & ~BUS_MASTER:#06x}")
    behind = f"pci_{default.report.get('pci_bridge_secondary_bus', 0):02x}_01_command"
    note = (f"bridge command {before:#06x} -> {after:#06x}; device behind it "
            f"{default.report.get(behind, 0):#06x} -> {disabled.report.get(behind, 0):#06x}")
    return faults, note


TESTS = [("efi-tpm-log", tpm_log), ("efi-tpm-absent", tpm_absent), ("efi-pci-bridge", pci_bridge)]


class Context:
    def __init__(self, build, kernel):
        self.base = os.path.join(build, "efi-tpm-pci")
        self.image = images.build_image(build, os.path.join(self.base, "image"), kernel)


def run_one(ctx, name, test):
    started = time.monotonic()
    try:
        faults, note = test(ctx)
    except Exception as error:      # a failed start fails the test
        faults, note = [f"{type(error).__name__}: {error}"], ""
    return name, faults, note, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--kernel", required=True)
    parser.add_argument("tests", nargs="*")
    options = parser.parse_args()
    unknown = set(options.tests) - {n for n, _ in TESTS}
    if unknown:
        sys.exit(f"unknown tests: {', '.join(sorted(unknown))}")
    selected = [(n, t) for n, t in TESTS if not options.tests or n in options.tests]
    ctx = Context(os.path.abspath(options.build), os.path.abspath(options.kernel))

    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(len(selected)) as pool:
        futures = [pool.submit(run_one, ctx, name, test) for name, test in selected]
        for future in concurrent.futures.as_completed(futures):
            name, faults, note, seconds = future.result()
            if faults:
                failed += 1
                print(f"FAIL {name} ({seconds:.1f} s)")
                for fault in faults:
                    print(f"     {fault}")
            else:
                passed += 1
                print(f"PASS {name} ({seconds:.1f} s){': ' + note if note else ''}")
            sys.stdout.flush()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


sys.exit(main())
