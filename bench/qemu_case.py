"""QEMU runs of the benchmarks: the virt machine with a Cortex-A15, 512 MiB
of RAM and -icount shift=0 (one instruction per nanosecond of virtual time,
so the PMU cycle counter counts instructions), semihosting on QEMU's
standard error."""
import os
import subprocess

QEMU = "qemu-system-arm"
MEMORY = "512M"
PARAMETERS = 0x5FF01000         # bench_loader.ld's bench_parameters
DTB_ADDRESS = 0x48000000        # where QEMU's -kernel would put the tree
IMAGE_LOAD = 0x40100000         # clear of the tree QEMU writes at the RAM base
KERNEL_DESTINATION = 0x40008000  # memory start 0x40000000 + the text offset
MACHINE_NUMBER = 0xFFFFFFFF


def machine_args():
    return ["-M", "virt,dtb-randomness=off", "-cpu", "cortex-a15", "-m", MEMORY,
            "-nic", "none", "-display", "none", "-monitor", "none", "-serial", "none",
            "-no-reboot", "-semihosting-config", "enable=on,target=native",
            "-icount", "shift=0,sleep=off"]


def dump_dtb(path):
    """The tree QEMU builds for this machine, as -kernel would pass it."""
    args = ["-M", f"virt,dtb-randomness=off,dumpdtb={path}", "-cpu", "cortex-a15",
            "-m", MEMORY, "-nic", "none", "-display", "none"]
    subprocess.run([QEMU] + args, check=True, capture_output=True, timeout=60)


def word(address, value):
    return ["-device", f"loader,addr={address:#x},data={value:#x},data-len=4"]


def loader_args(loader, entry, r2, fill=(0, 0)):
    """The bench loader with its parameter block: entry, r0 = 0, r1, r2 and
    the range it fills with its pattern."""
    args = word(PARAMETERS, entry) + word(PARAMETERS + 8, MACHINE_NUMBER) + \
        word(PARAMETERS + 12, r2)
    if fill[1] > fill[0]:
        args += word(PARAMETERS + 0x10, fill[0]) + word(PARAMETERS + 0x14, fill[1])
    return args + ["-device", f"loader,file={os.path.abspath(loader)},cpu-num=0"]


def place(path, address):
    return ["-device", f"loader,file={os.path.abspath(path)},addr={address:#x},force-raw=on"]


def boot_args(loader, image, dtb, load, fill):
    """The image at load and the tree at DTB_ADDRESS, entered by the bench
    loader as a bootloader would enter it."""
    return machine_args() + place(image, load) + place(dtb, DTB_ADDRESS) + \
        loader_args(loader, load, DTB_ADDRESS, fill)


def run(args, timeout):
    """Runs QEMU to its exit; returns the key=value lines it printed."""
    env = dict(os.environ, QEMU_AUDIO_DRV="none")
    done = subprocess.run([QEMU] + args, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=timeout)
    values = dict(line.split("=", 1) for line in done.stderr.splitlines() if "=" in line)
    if done.returncode != 0:
        raise RuntimeError(f"QEMU exited with status {done.returncode}: "
                           f"{done.stdout[-500:]}{done.stderr[-500:]}")
    return values
