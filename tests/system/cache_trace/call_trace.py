"""Records the cache calls of one boot of the unmodified image through
QEMU's gdbstub: a breakpoint on the first instruction of caches_enable,
caches_disable and caches_clean_range at every place the image runs from,
one on loader_reentry (to keep the registers its caller passed) and one on
the kernel's first instruction, where the trace ends. At each call it keeps
r0 and r1 (the range of a clean), r4 (the destination, caches-deferred flag
in bit 0), the return address, the place of the image that made the call
and, for an enable, whether that image's bss was zero by then. To go on
past a breakpoint it removes it, steps one instruction and sets it again."""
import collections
import time

import gdb_remote

CALLS = ("caches_enable", "caches_disable", "caches_clean_range")
MODE_MASK, MODE_HYP = 0x1F, 0x1A

Call = collections.namedtuple("Call", "routine start end destination caller base bss_zero")
# What loader_reentry was given, and the state the caller left: the tree's
# own size word (big-endian totalsize), the CPSR mode, SCTLR and, in HYP
# mode, HSCTLR.
Reentry = collections.namedtuple("Reentry", "destination tree size tree_size mode sctlr hsctlr")


class Trace:
    def __init__(self):
        self.calls = []
        self.reentry = None
        self.kernel_entered = False
        self.ending = ""            # why the trace ended short of the kernel


def record(client, symbols, bases, kernel_entry, timeout):
    """The Trace of a boot held at its first instruction (or, on the
    firmware road, inside the EFI stub), with the image running at the
    addresses in bases (where it is loaded, then where it copies itself).
    kernel_entry: the kernel's first instruction, or None to take it from
    r0 at loader_reentry."""
    trace = Trace()
    points = {}
    for base in bases:
        for name in CALLS + ("loader_reentry",):
            points[base + symbols[name][0]] = (name, base)
    if kernel_entry is not None:
        points[kernel_entry] = ("kernel", None)
    for address in points:
        client.set_breakpoint(address)

    deadline = time.monotonic() + timeout
    while True:
        try:
            reply = client.cont(max(deadline - time.monotonic(), 0.1))
        except gdb_remote.Closed:
            trace.ending = "QEMU ended before the kernel's first instruction"
            return trace
        except TimeoutError:
            trace.ending = f"no kernel entry within {timeout} s"
            return trace
        registers = client.registers()
        pc = registers[15]
        if not reply.startswith("T05") or pc not in points:
            trace.ending = f"the CPU stopped at {pc:#x} ({reply!r}), not at a breakpoint"
            return trace
        name, base = points[pc]
        if name == "kernel":
            trace.kernel_entered = True
            return trace
        if name == "loader_reentry":
            trace.reentry = reentry_state(client, registers)
            if kernel_entry is None:
                kernel_entry = registers[0]
                points[kernel_entry] = ("kernel", None)
                client.set_breakpoint(kernel_entry)
        else:
            bss_zero = None
            if name == "caches_enable":
                bss = client.read(base + symbols["bss_begin"][0],
                                  symbols["bss_end"][0] - symbols["bss_begin"][0])
                bss_zero = not any(bss)
            trace.calls.append(Call(name, registers[0], registers[1], registers[4],
                                    registers[14], base, bss_zero))
        client.clear_breakpoint(pc)
        client.step()
        client.set_breakpoint(pc)


def reentry_state(client, registers):
    destination, tree, size = registers[:3]
    mode = registers[16] & MODE_MASK
    tree_size = int.from_bytes(client.read(tree + 4, 4), "big")
    hsctlr = client.system_register("SCTLR_EL2") if mode == MODE_HYP else None
    return Reentry(destination, tree, size, tree_size, mode, client.system_register("SCTLR"),
                   hsctlr)
