"""The random seed, the "dtb=" files and the initial RAM disk under UEFI
firmware (AAVMF32): the firmware starts the image around the probe kernel,
which reports the seed table, the tree it was given and the initrd's
CRC-32. Every test runs in its own directory with bounded QEMU time.

- efi-rng-seed: with virtio-rng-pci the firmware has an RNG protocol: the
  seed table holds 32 bytes, and two boots get different seeds.
- efi-rng-absent: without the device no table and no seed message.
- efi-dtb-volume: a FAT boot volume (made with mtools) holds the image as
  an EFI application, the tree compiled from board.dts and a startup.nsh
  that the firmware's shell runs: the image with "dtb=\\dtbs\\board.dtb".
  The firmware has no Secure Boot variables, so the file is used,
  silently: the kernel's tree carries the board's marker, and "/chosen"
  the load options (the shell passes the whole command line, the
  program's name first) and the system table.
- efi-dtb-volume-4mib: the same with the image around the 4 MiB probe
  (mixed content, an image of about 2 MiB), which the firmware places
  among its own allocations: the probe is entered and finds its image
  intact.
- efi-initrd: -initrd is offered through Load File 2 on the initrd media
  path: the two initrd properties of "/chosen" bound the file's bytes.
- efi-noinitrd: with "noinitrd" the tree gets no initrd properties.
"""
import os
import subprocess
import zlib

import fat_disk
import fdt_reader
from firmware_probe import boot, boot_image, firmware_machine
from system_case import fresh_directory

HERE = os.path.dirname(os.path.abspath(__file__))
# The shell's 5-second countdown comes on top of a normal boot.
SHELL_TIMEOUT = 120
# Without a virtual map the configuration-table pointers stay physical.
OPTIONS = "efi=novamap console=ttyAMA0"
RNG = ["-device", "virtio-rng-pci"]
SEED_SIZE = 32
INITRD_SIZE = 300000
LOADED_INITRD = "EFI stub: Loaded initrd from ORVEX_EFI_INITRD_MEDIA_GUID device path"
FROM_FILES = "EFI stub: Using DTB from command line"
MARKER = b"from the boot volume\0"


def rng_seed(ctx):
    seeds, faults = [], []
    for run in ("efi-rng-seed-1", "efi-rng-seed-2"):
        result, more = boot_image(ctx, run, RNG, OPTIONS)
        faults += more
        if more:
            continue
        if result.report.get("rng_seed") != "written":
            faults.append(f"{run}: no seed table (rng_seed {result.report.get('rng_seed')!r})")
            continue
        table = result.read("rng-seed.bin")
        if int.from_bytes(table[:4], "little") != SEED_SIZE or len(table) != 4 + SEED_SIZE:
            faults.append(f"{run}: seed table {table[:4].hex()} with {len(table) - 4} bytes")
        if "WARNING" in result.serial:
            faults.append(f"{run}: a warning on the firmware console")
        seeds.append(table[4:])
    if len(seeds) == 2 and seeds[0] == seeds[1]:
        faults.append("two boots got the same seed")
    return faults, f"seeds {' / '.join(s[:8].hex() + '...' for s in seeds)}"


def rng_absent(ctx):
    result, faults = boot_image(ctx, "efi-rng-absent", [], OPTIONS)
    if faults:
        return faults, ""
    if result.report.get("rng_seed") != "none":
        faults.append(f"a seed table without an RNG device ({result.report.get('rng_seed')!r})")
    if "seed" in result.serial or "RNG" in result.serial:
        faults.append("a seed message without an RNG device")
    return faults, ""


def boot_volume(work, image, command_line):
    """fat.img: the image as orvex.efi, the compiled board tree as
    \\dtbs\\board.dtb and a startup.nsh that runs command_line on fs0:."""
    tree = os.path.join(work, "board.dtb")
    subprocess.run(["dtc", "-I", "dts", "-O", "dtb", "-o", tree, os.path.join(HERE, "board.dts")],
                   check=True, capture_output=True, timeout=60)
    script = os.path.join(work, "startup.nsh")
    with open(script, "w", newline="") as f:
        f.write(f"fs0:\r\n{command_line}\r\n")
    return fat_disk.volume(os.path.join(work, "fat.img"),
                           {"orvex.efi": image, "dtbs/board.dtb": tree, "startup.nsh": script})


def dtb_volume(ctx):
    work = fresh_directory(os.path.join(ctx.base, "efi-dtb-volume"))
    command_line = "orvex.efi dtb=\\dtbs\\board.dtb " + OPTIONS + " root=/dev/vda"
    fat = boot_volume(work, ctx.image.path, command_line)
    result, faults = boot(work, firmware_machine().virtio_disk(fat), SHELL_TIMEOUT)
    if faults:
        return faults, ""
    root = fdt_reader.node_properties(result.read("tree.dtb"), "/") or {}
    if root.get("orvex,test-marker") != MARKER:
        faults.append("the kernel's tree is not the one from the boot volume")
    chosen = result.chosen()
    if chosen.get("bootargs") != command_line.encode() + b"\0":
        faults.append(f"bootargs {chosen.get('bootargs')!r}, expected {command_line!r}")
    if "orvex,uefi-system-table" not in chosen:
        faults.append("no system table in /chosen")
    if FROM_FILES not in result.serial:
        faults.append(f"{FROM_FILES!r} missing on the firmware console")
    if "Secure Boot" in result.serial:
        faults.append("a Secure Boot message although the firmware has no Secure Boot variables")
    return faults, ""


def initrd_bytes(work):
    data = bytes((i * 7 + (i >> 9)) & 0xFF for i in range(INITRD_SIZE))
    path = os.path.join(work, "initrd.bin")
    with open(path, "wb") as f:
        f.write(data)
    return path, data


def initrd(ctx):
    work = fresh_directory(os.path.join(ctx.base, "efi-initrd"))
    path, data = initrd_bytes(work)
    result, faults = boot(work, firmware_machine().kernel(ctx.image.path, append=OPTIONS,
                                                          initrd=path))
    if faults:
        return faults, ""
    report = result.report
    if report.get("initrd_start") is None:
        return [f"no initrd properties in /chosen (initrd {report.get('initrd')!r})"], ""
    start, end = report["initrd_start"], report["initrd_end"]
    if end - start != len(data):
        faults.append(f"initrd of {end - start} bytes, the file has {len(data)}")
    if start % 4096:
        faults.append(f"initrd at {start:#x}, not page-aligned")
    if report.get("initrd_crc32") != zlib.crc32(data):
        faults.append(f"initrd CRC-32 {report.get('initrd_crc32'):#x}, the file's is "
                      f"{zlib.crc32(data):#x}")
    if LOADED_INITRD not in result.serial:
        faults.append(f"{LOADED_INITRD!r} missing on the firmware console")
    return faults, f"initrd at {start:#x}..{end:#x}"


def noinitrd(ctx):
    work = fresh_directory(os.path.join(ctx.base, "efi-noinitrd"))
    path, _ = initrd_bytes(work)
    result, faults = boot(work, firmware_machine().kernel(ctx.image.path,
                                                          append=OPTIONS + " noinitrd",
                                                          initrd=path))
    if faults:
        return faults, ""
    if result.report.get("initrd") != "none":
        faults.append("initrd properties in /chosen despite \"noinitrd\"")
    if LOADED_INITRD in result.serial:
        faults.append("the initrd was loaded despite \"noinitrd\"")
    return faults, ""


TESTS = [("efi-rng-seed", rng_seed), ("efi-rng-absent", rng_absent),
         ("efi-dtb-volume", dtb_volume), ("efi-initrd", initrd), ("efi-noinitrd", noinitrd)]
# Run with the context of the 4 MiB probe's image.
TESTS_4MIB = [("efi-dtb-volume-4mib", dtb_volume)]
