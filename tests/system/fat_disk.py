"""FAT file systems for the boot tests, made with Debian's mtools: a bare
volume (the UEFI shell's fs0:) or a disk with an MBR and one FAT partition
at 1 MiB (U-Boot's "virtio 0:1")."""
import os
import struct
import subprocess

PARTITION_START = 1 << 20
SECTOR = 512


def mtools(*command):
    subprocess.run(command, check=True, capture_output=True, timeout=60,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


def fill(target, files):
    """Copies files ({path on the volume: host file}) onto the FAT file
    system at target, making the folders on the way."""
    made = set()
    for name, source in files.items():
        parts = name.strip("/").split("/")
        for depth in range(1, len(parts)):
            folder = "/".join(parts[:depth])
            if folder not in made:
                mtools("mmd", "-i", target, f"::/{folder}")
                made.add(folder)
        mtools("mcopy", "-i", target, source, f"::/{'/'.join(parts)}")


def volume(path, files):
    """A 32 MiB FAT volume without a partition table, holding files."""
    mtools("mformat", "-C", "-i", path, "-T", "65536", "-h", "2", "-s", "32", "::")
    fill(path, files)
    return path


def partitioned_disk(path, files, size=32 << 20):
    """A disk of size bytes: an MBR with one FAT partition (type 0x0c) from
    1 MiB to the end, holding files."""
    first = PARTITION_START // SECTOR
    entry = struct.pack("<B3sB3sII", 0, bytes(3), 0x0C, bytes(3), first, size // SECTOR - first)
    with open(path, "wb") as f:
        f.truncate(size)
        f.seek(446)
        f.write(entry)
        f.seek(510)
        f.write(b"\x55\xaa")
    partition = f"{path}@@{PARTITION_START}"
    mtools("mformat", "-i", partition, "::")
    fill(partition, files)
    return path
