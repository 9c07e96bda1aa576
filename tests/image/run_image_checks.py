#!/usr/bin/python3
"""Builds boot images around a small and a ~20 MiB kernel and checks each
with check_image.py; checks that `make image` records a bss size given in
decimal or hexadecimal, and builds the payload again when the kernel's
content changes though its size and time stamp do not; checks that it
refuses a missing or empty kernel, one too large for the payload size word,
a kernel or image directory path with a blank and a bss size that is no
number below 4 GiB, each with a message and without leaving files behind;
checks that scripts/check_relocations rejects an absolute word outside
the GOT and a GOT reference from code that runs before the GOT fix-up; and
checks that the image's linker script refuses global constructors.

Prints one line per check and "N passed, M failed"; exits 1 on a failure.
Images go to $BUILD/image-checks/<case>; the large kernel is generated
there once and kept, so its payload is compressed again only when the
generator's parameters change.
"""
import hashlib
import inspect
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "image"))
import check_image  # noqa: E402

BUILD = os.environ.get("BUILD", "build")
CHECKS_DIR = os.path.join(BUILD, "image-checks")
LARGE_KERNEL_SIZE = 20 * 1024 * 1024 + 3
LARGE_KERNEL_SEED = 0x20b007
LARGE_KERNEL_BSS = 0x38D58

results = []


def report(name, fault=None):
    results.append(fault is None)
    print(f"PASS {name}" if fault is None else f"FAIL {name}: {fault}", flush=True)


def make_image(case, *variables):
    """Runs `make image` for a case in its own image directory; returns the
    directory and the completed process."""
    image_dir = os.path.join(CHECKS_DIR, case)
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    proc = subprocess.run(["make", "--no-print-directory", "image", f"BUILD={BUILD}",
                           f"IMAGE_DIR={image_dir}", *variables],
                          cwd=REPO, env=env, capture_output=True, text=True)
    return image_dir, proc


# --- kernels -------------------------------------------------------------------

def large_kernel_bytes():
    """~20 MiB of text, zero runs, instruction-like words and random bytes."""
    rng = random.Random(LARGE_KERNEL_SEED)
    words = (0xE1A00000, 0xE92D4FF0, 0xE8BD8FF0, 0xE59F0000, 0xE3A00000, 0xE12FFF1E)
    parts, total = [], 0
    while total < LARGE_KERNEL_SIZE:
        kind = rng.randrange(4)
        if kind == 0:
            part = b"Orvex large test kernel: repeated text compresses well. " * rng.randint(1, 400)
        elif kind == 1:
            part = bytes(rng.randint(64, 65536))
        elif kind == 2:
            part = b"".join(struct.pack("<I", 0xEB000000 | rng.getrandbits(24)
                                        if rng.random() < 0.3 else rng.choice(words))
                            for _ in range(rng.randint(64, 4096)))
        else:
            part = rng.randbytes(rng.randint(256, 65536))
        parts.append(part)
        total += len(part)
    return b"".join(parts)[:LARGE_KERNEL_SIZE]


def large_kernel():
    """The large kernel's path, written only when missing or generated with
    other parameters, so that its time stamp (and the payload) stays."""
    path = os.path.join(CHECKS_DIR, "large-kernel.bin")
    stamp_path = path + ".params"
    generator = inspect.getsource(large_kernel_bytes).encode()
    params = f"{LARGE_KERNEL_SIZE} {LARGE_KERNEL_SEED:#x} {hashlib.sha256(generator).hexdigest()}"
    if os.path.exists(path) and os.path.exists(stamp_path):
        with open(stamp_path) as f:
            if f.read() == params:
                return path
    os.makedirs(CHECKS_DIR, exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(large_kernel_bytes())
    os.replace(path + ".tmp", path)
    with open(stamp_path, "w") as f:
        f.write(params)
    return path


# --- images that must build and check --------------------------------------------

def check_good_image(name, case, kernel, *variables, bss_size=None):
    image_dir, proc = make_image(case, *variables)
    if proc.returncode != 0:
        report(name, f"make image failed:\n{proc.stdout}{proc.stderr}")
        return
    image_path = os.path.join(image_dir, "orvex-boot.img")
    elf = os.path.join(image_dir, "orvex-boot.elf")
    with open(image_path, "rb") as f:
        image = bytearray(f.read())
    checker = check_image.Checker(image, check_image.link_symbols(elf))
    faults = checker.run()
    if bss_size is not None and checker.sym.get("kernel_bss_size") != bss_size:
        faults.append(f"kernel_bss_size is not the {bss_size:#x} given")
    if faults:
        report(name, "; ".join(faults))
        return
    with open(kernel, "rb") as f:
        expected = f.read()
    if (checker.kernel_size, checker.kernel_crc) != (len(expected), zlib.crc32(expected)):
        report(name, f"the payload decodes to {checker.kernel_size} bytes that are not {kernel}")
        return
    report(f"{name} ({len(image)} bytes, kernel {len(expected)} bytes)")


def make_value(expression):
    """What an expression over the Makefile's variables expands to."""
    return subprocess.run(["make", "--no-print-directory", "-s", f"BUILD={BUILD}",
                           f"--eval=print-value: ; @echo {expression}", "print-value"],
                          cwd=REPO, capture_output=True, text=True, check=True).stdout.strip()


def default_kernel():
    """The kernel that `make image` wraps when KERNEL is not given."""
    return make_value("$(KERNEL)")


def check_bss_sizes():
    """A bss size is read as decimal (leading zeros included) or as 0x
    hexadecimal, up to 4 GiB - 1; one image directory built with each in
    turn records each."""
    small = default_kernel()
    for value, size in (("4294967295", 0xFFFFFFFF), ("010", 10), ("0X1f000", 0x1F000)):
        check_good_image(f"bss size {value} is recorded as {size:#x}", "bss-sizes", small,
                         f"KERNEL_BSS_SIZE={value}", bss_size=size)


def check_rebuilt_on_content():
    """A kernel replaced by one of the same size and time stamp gives an
    image of the new kernel."""
    path = os.path.join(CHECKS_DIR, "replaced-kernel.bin")
    os.makedirs(CHECKS_DIR, exist_ok=True)
    old = random.Random(0x5EED).randbytes(64 * 1024)
    with open(path, "wb") as f:
        f.write(old)
    check_good_image("kernel before its replacement", "replaced", path, f"KERNEL={path}")
    stamp = os.stat(path).st_mtime_ns
    with open(path, "wb") as f:
        f.write(old[::-1])
    os.utime(path, ns=(stamp, stamp))
    check_good_image("kernel of the same size and time stamp replaced", "replaced", path,
                     f"KERNEL={path}")


# --- input that must be refused ----------------------------------------------------

def check_refused(name, case, variables, says, absent=()):
    """`make image` with variables stops with a message that holds each of
    says, and leaves no image, ELF or payload in the case's directory, nor
    any of the paths absent."""
    image_dir = os.path.join(CHECKS_DIR, case)
    subprocess.run(["rm", "-rf", image_dir, *absent], check=True)
    _, proc = make_image(case, *variables)
    output = proc.stdout + proc.stderr
    left = [n for n in ("orvex-boot.img", "orvex-boot.elf", "payload.bin")
            if os.path.exists(os.path.join(image_dir, n))]
    left += [path for path in absent if os.path.exists(path)]
    if proc.returncode == 0:
        report(name, "make image succeeded")
    elif not all(text in output for text in says):
        report(name, f"the error does not say {' and '.join(map(repr, says))}:\n{output}")
    elif left:
        report(name, f"left behind: {', '.join(left)}")
    else:
        message = next(line for line in output.splitlines() if says[-1] in line)
        report(f"{name}: {message.strip()}")


def check_refused_kernels():
    missing = os.path.join(CHECKS_DIR, "no-such-kernel.bin")
    check_refused("missing kernel is refused", "missing", [f"KERNEL={missing}"],
                  [missing, "does not exist"])
    empty = os.path.join(CHECKS_DIR, "empty-kernel.bin")
    os.makedirs(CHECKS_DIR, exist_ok=True)
    open(empty, "wb").close()
    check_refused("empty kernel is refused", "empty", [f"KERNEL={empty}"], [empty, "is empty"])
    oversized = os.path.join(CHECKS_DIR, "kernel-4GiB.bin")
    subprocess.run(["truncate", "-s", "4G", oversized], check=True)
    try:
        check_refused("kernel of 4 GiB is refused", "oversized", [f"KERNEL={oversized}"],
                      [oversized, "at most 4294967295"])
    finally:
        os.remove(oversized)


def check_refused_parameters():
    blank_kernel = os.path.join(CHECKS_DIR, "a kernel.bin")
    with open(blank_kernel, "wb") as f:
        f.write(bytes(4096))
    # Both halves of the path, split at its blank, lie in the checks' directory.
    blank_dir = os.path.join(CHECKS_DIR, "blank " + os.path.join(CHECKS_DIR, "image-dir"))
    cases = [  # name, case, variables, what the error says, paths that must not appear
        ("kernel path with a blank is refused", "blank-kernel", [f"KERNEL={blank_kernel}"],
         [blank_kernel, "holds a blank"], [os.path.join(CHECKS_DIR, "a")]),
        ("image directory with a blank is refused", "blank-dir", [f"IMAGE_DIR={blank_dir}"],
         [blank_dir, "holds a blank"],
         [os.path.join(CHECKS_DIR, "blank"), os.path.join(CHECKS_DIR, "image-dir"), blank_dir]),
        ("negative bss size is refused", "bss-negative", ["KERNEL_BSS_SIZE=-5"],
         ["'-5'", "not a decimal or hexadecimal"], []),
        ("bss size that is no number is refused", "bss-text", ["KERNEL_BSS_SIZE=abc"],
         ["'abc'", "not a decimal or hexadecimal"], []),
        ("bss size of 4 GiB is refused", "bss-4GiB", ["KERNEL_BSS_SIZE=4294967296"],
         ["4294967296", "4 GiB or more"], []),
        ("bss size beyond 32 bits is refused", "bss-33-bits", ["KERNEL_BSS_SIZE=0x1ffffffff"],
         ["0x1ffffffff", "4 GiB or more"], []),
    ]
    for name, case, variables, says, absent in cases:
        check_refused(name, case, variables, says, absent)


# --- the relocation check ---------------------------------------------------------

RELOCATION_PROGRAM = """
    .text
    .global boot_entry
boot_entry:
    bx lr
    {text_extra}
    .section .rodata
    {rodata_extra}
    .data
    .global got_begin, got_end
got_begin:
    .word message
got_end:
    .section .rodata.str
message:
    .asciz "text"
"""


def run_relocation_check(tmp, name, text_extra="", rodata_extra="", no_got=False):
    """Links a tiny program in tmp and runs check_relocations on it; returns
    the completed process."""
    source = os.path.join(tmp, f"{name}.S")
    obj = os.path.join(tmp, f"{name}.o")
    elf = os.path.join(tmp, f"{name}.elf")
    with open(source, "w") as f:
        f.write(RELOCATION_PROGRAM.format(text_extra=text_extra, rodata_extra=rodata_extra))
    subprocess.run(["arm-none-eabi-gcc", "-c", "-marm", "-o", obj, source], check=True)
    subprocess.run(["arm-none-eabi-ld", "--emit-relocs", "-e", "boot_entry", "-o", elf, obj],
                   check=True)
    args = [os.path.join(REPO, "scripts", "check_relocations"), elf]
    if no_got:
        args += ["--no-got", obj]
    return subprocess.run(args, capture_output=True, text=True)


def report_outcome(name, proc, passes, message):
    """Reports a check run that must succeed, or fail with message among its
    errors."""
    if passes and proc.returncode != 0:
        report(name, proc.stderr.strip())
    elif not passes and (proc.returncode == 0 or message not in proc.stderr):
        report(name, f"exit {proc.returncode}, output {proc.stderr.strip()!r}")
    else:
        report(name)


def check_relocation_rules():
    cases = [  # name, text, rodata, --no-got, expected to pass, text expected in the error
        ("absolute words inside the GOT are accepted", "", "", False, True, None),
        ("a pointer in read-only data is rejected", "", ".word message", False, False,
         "absolute relocation R_ARM_ABS32"),
        ("GOT use before the fix-up is rejected",
         "ldr r1, 2f\n2: .word message(GOT)", "", True, False, "uses the GOT"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for i, (name, text, rodata, no_got, passes, message) in enumerate(cases):
            proc = run_relocation_check(tmp, f"case{i}", text, rodata, no_got)
            report_outcome(f"relocation check: {name}", proc, passes, message)


# --- the constructor check ---------------------------------------------------------

# The least that the image's linker script links: boot_entry first at 0x1000,
# loader_entry, a GOT of ten words (referenced, so that it is kept) and the
# file's last word.
LINKABLE_PROGRAM = """
    .section .text.startup_entry, "ax"
    .global boot_entry, loader_entry
boot_entry:
loader_entry:
    bx lr
    .word got_words
    .section .got, "aw"
got_words:
    .space 40
    .section .image_end_mark, "aw"
    .global image_end_mark
image_end_mark:
    .word 0
"""

GLOBAL_WITH_CONSTRUCTOR = """
int count_at_start();
struct Counter {
    Counter() : value(count_at_start()) {}
    int value;
};
Counter counter;
int count_at_start() { return 1; }
"""


def image_linker_script():
    """The image's linker script as the build preprocesses it."""
    script = os.path.join(CHECKS_DIR, "constructors", "image.ld")
    subprocess.run(["make", "--no-print-directory", "-s", f"BUILD={BUILD}",
                    f"IMAGE_DIR={os.path.dirname(script)}", script],
                   cwd=REPO, check=True, capture_output=True)
    return script


def link_with_image_script(tmp, name, script, extra):
    """Links the linkable program and, if given, one more object (its file
    name ending in .cpp or .S) with the image's linker script; returns the
    completed link."""
    objects = []
    for i, (suffix, text) in enumerate([(".S", LINKABLE_PROGRAM)] + ([extra] if extra else [])):
        source = os.path.join(tmp, f"{name}-{i}{suffix}")
        with open(source, "w") as f:
            f.write(text)
        objects.append(source + ".o")
        flags = (make_value("$(TARGET_CXXFLAGS) $(OPTIMISE)").split() if suffix == ".cpp"
                 else ["-marm"])
        subprocess.run(["arm-none-eabi-g++" if suffix == ".cpp" else "arm-none-eabi-gcc",
                        *flags, "-c", source, "-o", objects[-1]], cwd=REPO, check=True)
    return subprocess.run(["arm-none-eabi-ld", "-T", script, "--gc-sections", "--no-undefined",
                           "--defsym", "kernel_bss_size=0", "-o",
                           os.path.join(tmp, f"{name}.elf"), *objects],
                          capture_output=True, text=True)


def check_constructor_rules():
    """Nothing in the image runs global constructors: a link that brings one
    in, in any of the sections that hold them, stops with a message."""
    cases = [  # name, extra object (suffix, source) or None, expected to link
        ("a program without constructors links", None, True),
        ("a global with a run-time constructor stops the link",
         (".cpp", GLOBAL_WITH_CONSTRUCTOR), False),
        ("a .preinit_array entry stops the link",
         (".S", '.section .preinit_array, "aw"\n.word boot_entry\n'), False),
        ("a .ctors entry stops the link", (".S", '.section .ctors, "aw"\n.word boot_entry\n'),
         False),
    ]
    script = image_linker_script()
    with tempfile.TemporaryDirectory() as tmp:
        for i, (name, extra, links) in enumerate(cases):
            proc = link_with_image_script(tmp, f"case{i}", script, extra)
            report_outcome(f"constructor check: {name}", proc, links, "nothing runs one")


def main():
    os.chdir(REPO)
    small = default_kernel()
    check_good_image("small kernel image checks", "small", small)
    large = large_kernel()
    check_good_image("20 MiB kernel image checks", "large", large, f"KERNEL={large}",
                     f"KERNEL_BSS_SIZE={LARGE_KERNEL_BSS}", bss_size=LARGE_KERNEL_BSS)
    check_bss_sizes()
    check_rebuilt_on_content()
    check_refused_kernels()
    check_refused_parameters()
    check_relocation_rules()
    check_constructor_rules()
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
