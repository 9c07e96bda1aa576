#!/usr/bin/python3
"""firmware_boot.py IMAGE [OPTIONS]: boots a boot image under UEFI firmware
(AAVMF32, -M virt -cpu cortex-a15), which starts it as an EFI application
with OPTIONS as its load options, and shows the firmware console and what
the kernel reports through semihosting, live, until QEMU exits or 60
seconds have passed. Exits with QEMU's status."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from qemu_machine import FIRMWARE_CODE, FIRMWARE_VARS, QEMU  # noqa: E402

TIMEOUT = 60


def main():
    image = os.path.abspath(sys.argv[1])
    options = sys.argv[2] if len(sys.argv) > 2 else "console=ttyAMA0"
    env = dict(os.environ, QEMU_AUDIO_DRV="none")
    with tempfile.TemporaryDirectory(prefix="orvex-efi-boot-") as work:
        variables = os.path.join(work, "vars.fd")
        shutil.copyfile(FIRMWARE_VARS, variables)
        args = [QEMU, "-M", "virt", "-cpu", "cortex-a15", "-m", "512M",
                "-nic", "none", "-display", "none", "-monitor", "none", "-no-reboot",
                "-chardev", "stdio,mux=on,id=console", "-serial", "chardev:console",
                "-semihosting-config", "enable=on,target=native,chardev=console",
                "-drive", f"if=pflash,format=raw,readonly=on,file={FIRMWARE_CODE}",
                "-drive", f"if=pflash,format=raw,file={variables}",
                "-kernel", image, "-append", options]
        print("booting", image, "under UEFI firmware with options", repr(options), flush=True)
        try:
            status = subprocess.run(args, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                    timeout=TIMEOUT).returncode
        except subprocess.TimeoutExpired:
            print(f"firmware_boot: no exit after {TIMEOUT} s; stopped", file=sys.stderr)
            return 1
        print(f"\nQEMU exited with status {status}")
        return status


sys.exit(main())
