"""The TPM event log and the PCI bus-master disable under UEFI firmware
(AAVMF32): the firmware starts the image around the probe kernel, which
reports what it finds. Every test runs in its own directory; a test with a
TPM starts its own swtpm and stops it by its process id.

- efi-tpm-log: with a TPM 2.0 the kernel finds the log table: version 2,
  a first entry that is the Spec ID event, entries that walk exactly to
  `size`, a zero tail, and a final_events_size that is the size of the
  final events logged before the copy; no message on the console.
- efi-tpm-absent: without a TPM no table and no message.
- efi-pci-bridge: a bridge with a device behind it; without
  "disable_early_pci_dma" the bridge masters the bus, with it the bridge's
  command word is the same with Bus Master Enable clear.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

import tcg_log
from firmware_probe import boot_image

SWTPM_START_SECONDS = 10
# Without a virtual map the configuration-table pointers stay physical
# addresses.
OPTIONS = "efi=novamap"
BRIDGE = ["-device", "pci-bridge,chassis_nr=1,id=br1", "-device", "virtio-rng-pci,bus=br1,addr=1"]
BUS_MASTER = 0x4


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


def tpm_log(ctx):
    with Swtpm() as tpm:
        result, faults = boot_image(ctx, "efi-tpm-log", tpm.qemu_args(), OPTIONS)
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
    result, faults = boot_image(ctx, "efi-tpm-absent", [], OPTIONS)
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
    default, faults = boot_image(ctx, "efi-pci-default", BRIDGE, OPTIONS)
    disabled, more = boot_image(ctx, "efi-pci-disable-dma", BRIDGE, OPTIONS + ",disable_early_pci_dma")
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
