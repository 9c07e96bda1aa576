"""Where the boot's instructions go, by phase. One boot runs with QEMU's
-singlestep (one instruction per translation block) and -d exec,nochain
(one log line per block executed), the log filtered (-dfilter) to the code
outside the decoder, so each line is one instruction executed there. Each
line's PC is mapped back to its routine through the image's symbols, and
the routine to a phase. The decode is the total boot cost less everything
else. The log goes through a pipe, never to disk."""
import bisect
import os
import re
import subprocess
import tempfile
import threading

import link_map
import qemu_case

import boot_contract  # noqa: E402  (tests/system, on the path through qemu_case)

LAST_IO = 0x8000                # cflags: a block re-translated to end at an I/O access
TRACE = re.compile(r"^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/[0-9a-f]+/([0-9a-f]+)\]")
# A block logged but not started: the instruction budget of -icount ran
# out (every 65,535 instructions) or an interrupt was pending; it is logged
# again when it runs.
NOT_STARTED = re.compile(r"^Stopped execution of TB chain before \S+ \[([0-9a-f]+)\]")

PHASES = ["entry", "memory start", "self-copy", "cache maintenance", "page table",
          "relocation", "decompress driver", "CRC table", "decode", "hand-off", "other"]
ROUTINE_PHASE = {
    "boot_entry": "entry", "hyp_stub_setup": "entry",
    "reloc_resume": "self-copy",
    "build_identity_map": "page table",
    "unpack_kernel_image": "decompress driver", "boot_puts": "decompress driver",
    "boot_putc": "decompress driver", "xz_decode_buffer": "decompress driver",
    "xz_crc32_init": "CRC table",
    "jump_to_kernel": "hand-off",
}
CACHE_ROUTINE = re.compile(r"^(caches_|cpu_cache_|mmu_switch_on|v\d|fa526_|arm\d+_|xscale)")
# Code of the memory-start choice and the device-tree library it calls,
# whatever the routines' names (libfdt's inline helpers leave out-of-line
# copies in several objects).
MEMORY_START_ORIGINS = ("/libfdt/", "boot/memory_start")
# Code of the decoder itself: XZ Embedded, its CRC32, its heap and the
# string routines.
DECODER_ORIGINS = ("/xz/", "lib/string.cpp.o", "boot/heap.cpp.o")
DECODER_SECTIONS = (".text.xz_crc32",)


def nm_lines(elf):
    out = subprocess.run(["arm-none-eabi-nm", "-S", "--defined-only", elf], check=True,
                         capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines()]


def nm(elf):
    """{name: (address, size)}; a name that several routines share keeps
    one of them (code_routines lists them all)."""
    symbols = {}
    for parts in nm_lines(elf):
        if len(parts) == 4 and parts[2] in "Tt":
            symbols[parts[3]] = (int(parts[0], 16), int(parts[1], 16))
        elif len(parts) == 3:
            symbols[parts[2]] = (int(parts[0], 16), 0)
    return symbols


def code_routines(elf):
    """(start, end, name) of every routine with a size, in address order,
    each copy of a shared name included."""
    return sorted((int(parts[0], 16), int(parts[0], 16) + int(parts[1], 16), parts[3])
                  for parts in nm_lines(elf)
                  if len(parts) == 4 and parts[2] in "Tt" and int(parts[1], 16) > 0)


def phase_of(name):
    if name in ROUTINE_PHASE:
        return ROUTINE_PHASE[name]
    if CACHE_ROUTINE.match(name):
        return "cache maintenance"
    return "other"


def copy_offset(symbols, load, kernel_size):
    """How far the start-up code moves itself, as it decides it; 0: no move."""
    destination = qemu_case.KERNEL_DESTINATION
    heap_end = load + symbols["stack_top"][0] + boot_contract.HEAP_SIZE
    if destination >= heap_end + boot_contract.OVERLAP_MARGIN:
        return 0
    if destination + kernel_size <= load + symbols["runtime_setup"][0]:
        return 0
    return (boot_contract.copy_destination(destination, kernel_size)
            - ((load + symbols["reloc_resume"][0]) & ~31))


def after_call(elf, symbols, caller, callee):
    """Address of the instruction after caller's call to callee."""
    start, size = symbols[caller]
    out = subprocess.run(["arm-none-eabi-objdump", "-d", f"--start-address={start:#x}",
                          f"--stop-address={start + size:#x}", elf], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if re.search(rf"\bbl\s+[0-9a-f]+ <{callee}>", line):
            return int(line.split(":")[0], 16) + 4
    raise RuntimeError(f"{caller} does not call {callee}")


class Classifier:
    """Image offset -> phase, over the routines outside the decoder."""

    def __init__(self, elf, map_path, symbols):
        code_pieces = [p for p in link_map.pieces(map_path) if p.section.startswith(".text")]
        decoder = [(p.address, p.address + p.size) for p in code_pieces
                   if any(o in p.origin for o in DECODER_ORIGINS) or p.section in DECODER_SECTIONS]
        self.code = (symbols["boot_entry"][0], symbols["code_end"][0])
        self.decoder = sorted(decoder)
        self.logged = subtract(self.code, self.decoder)
        # Before a self-copy the decoder has not run: the string routines
        # then serve the device-tree library.
        self.strings = sorted((p.address, p.address + p.size) for p in code_pieces
                              if "lib/string.cpp.o" in p.origin)
        self.memory_start = sorted((p.address, p.address + p.size) for p in code_pieces
                                   if any(o in p.origin for o in MEMORY_START_ORIGINS))
        routines = [r for r in code_routines(elf) if self.code[0] <= r[0] < self.code[1]]
        self.starts = [r[0] for r in routines]
        self.routines = routines
        self.handoff_from = after_call(elf, symbols, "runtime_setup", "unpack_kernel_image")

    def routine(self, offset):
        i = bisect.bisect_right(self.starts, offset) - 1
        return self.routines[i][2] if i >= 0 and offset < self.routines[i][1] else "?"

    def phase(self, offset, before_copy=False):
        """None for the decoder's own code (the filter's ranges for the
        image before and after its self-copy may overlap)."""
        if before_copy and any(start <= offset < end for start, end in self.strings):
            return "memory start"
        if not any(start <= offset < end for start, end in self.logged):
            return None
        if any(start <= offset < end for start, end in self.memory_start):
            return "memory start"
        i = bisect.bisect_right(self.starts, offset) - 1
        if i < 0 or offset >= self.routines[i][1]:
            return "other"
        name = self.routines[i][2]
        if name == "runtime_setup":
            return "hand-off" if offset >= self.handoff_from else "relocation"
        return phase_of(name)


def subtract(span, holes):
    pieces, at = [], span[0]
    for start, end in holes:
        if start > at:
            pieces.append((at, min(start, span[1])))
        at = max(at, end)
    if at < span[1]:
        pieces.append((at, span[1]))
    return [p for p in pieces if p[1] > p[0]]


def profile(elf, map_path, image, loader, dtb, load, kernel_size, total, timeout):
    """Instructions per phase of one boot, and per routine outside the
    decoder (marked when run before the self-copy); total is the boot cost
    measured by the bench loader and kernel."""
    symbols = nm(elf)
    classifier = Classifier(elf, map_path, symbols)
    offset = copy_offset(symbols, load, kernel_size)
    start, size = symbols["reloc_resume"]
    copy_jump = start + size - 4        # reloc_resume's last instruction: into the copy
    # The image before the copy, less where the copy's decoder will run.
    spans = [(load + a, load + b) for a, b in classifier.logged]
    if offset:
        spans = sorted(spans + [(load + a, load + b) for a, b in classifier.strings])
        copied_decoder = [(load + offset + a, load + offset + b) for a, b in classifier.decoder]
        spans = [p for span in spans for p in subtract(span, copied_decoder)]
        spans += [(load + offset + a, load + offset + b) for a, b in classifier.logged]
    ranges = ",".join(f"{a:#x}+{b - a:#x}" for a, b in spans)
    phases = dict.fromkeys(PHASES, 0)
    routines = {}
    with tempfile.TemporaryDirectory() as workdir:
        fifo = os.path.join(workdir, "exec.log")
        os.mkfifo(fifo)
        traced = qemu_case.boot_machine(loader, image, dtb, load, (0, 0)).trace_execution(
            ranges, fifo)
        counted = {}
        reader = threading.Thread(target=count_log, args=(fifo, counted))
        reader.start()
        try:
            qemu_case.run(traced, timeout)
        finally:
            reader.join(timeout)
        base = load
        for pc, times in counted["sequence"]:
            before_copy = bool(offset) and base == load
            phase = classifier.phase(pc - base, before_copy)
            if phase:
                phases[phase] += times
                name = classifier.routine(pc - base) + (" (before the copy)" if before_copy else "")
                routines[name] = routines.get(name, 0) + times
            if offset and base == load and pc == load + copy_jump:
                base = load + offset
    phases["decode"] = total - sum(phases.values())
    return phases, routines


def count_log(fifo, counted):
    """Runs of equal PCs, in order, from the exec log; a block that QEMU
    abandoned at an I/O access and re-ran counts once, and one that it
    logged but did not start counts only when it runs."""
    sequence = []
    last_pc, last_io = None, False
    with open(fifo) as log:
        for line in log:
            m = TRACE.match(line)
            if not m:
                stopped = NOT_STARTED.match(line)
                if stopped and sequence and sequence[-1][0] == int(stopped.group(1), 16):
                    sequence[-1][1] -= 1
                    if sequence[-1][1] == 0:
                        sequence.pop()
                continue
            pc, io = int(m.group(1), 16), bool(int(m.group(2), 16) & LAST_IO)
            if io and pc == last_pc and not last_io:
                last_io = True
                continue
            last_pc, last_io = pc, io
            if sequence and sequence[-1][0] == pc:
                sequence[-1][1] += 1
            else:
                sequence.append([pc, 1])
    counted["sequence"] = sequence
