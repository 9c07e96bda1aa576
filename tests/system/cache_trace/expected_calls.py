"""The cache calls a boot must make, compared with the calls traced
(call_trace.py), and the image's symbols they are computed from."""
import collections

import images  # noqa: F401  (puts the image checker's ELF reader on the path)
from elf_symbols import symbol_table  # noqa: E402

# One expected call. A clean covers [start, end) with end_low <= end <=
# end_high, with the caches-deferred flag as given; every call keeps the
# destination in r4; an enable may have to find the bss zeroed.
Expected = collections.namedtuple("Expected", "routine start end_low end_high deferred "
                                              "destination bss_zero")


def clean(start, end, deferred, destination, end_high=None):
    return Expected("caches_clean_range", start, end, end if end_high is None else end_high,
                    deferred, destination, None)


def enable(destination, bss_zero=None):
    return Expected("caches_enable", None, None, None, False, destination, bss_zero)


def disable(destination):
    return Expected("caches_disable", None, None, None, None, destination, None)


def matches(expected, call):
    if call.routine != expected.routine or call.destination & ~1 != expected.destination:
        return False
    if expected.routine == "caches_clean_range":
        return (call.start == expected.start and expected.end_low <= call.end <= expected.end_high
                and bool(call.destination & 1) == expected.deferred)
    return expected.bss_zero is None or call.bss_zero == expected.bss_zero


def show_expected(expected):
    if expected.routine == "caches_clean_range":
        end = (f"{expected.end_low:#x}" if expected.end_low == expected.end_high
               else f"{expected.end_low:#x}..{expected.end_high:#x}")
        flag = "set" if expected.deferred else "clear"
        return f"caches_clean_range [{expected.start:#x}, {end}) with the flag {flag}"
    zero = " once the bss is zero" if expected.bss_zero else ""
    return f"{expected.routine} (destination {expected.destination:#x}){zero}"


class Symbols:
    def __init__(self, elf):
        self.table = symbol_table(elf)

    def __getitem__(self, name):
        return self.table[name]

    def address(self, name):
        return self.table[name][0]

    def end(self, name):
        return self.table[name][0] + self.table[name][1]

    def next_routine(self, name):
        """Start of the first routine placed after name."""
        after = self.end(name)
        return min(value for value, size, kind in self.table.values()
                   if kind == "FUNC" and value >= after)

    def routine_at(self, offset):
        for name, (value, size, kind) in self.table.items():
            if kind == "FUNC" and value <= offset < value + size:
                return name
        return "?"


def show_call(call, symbols):
    caller = symbols.routine_at(call.caller - call.base)
    origin = f" from {caller}" if caller != "?" else f" returning to {call.caller:#x}"
    if call.routine == "caches_clean_range":
        flag = "set" if call.destination & 1 else "clear"
        text = f"caches_clean_range [{call.start:#x}, {call.end:#x}) with the flag {flag}"
    else:
        text = f"{call.routine} (r4 {call.destination:#x})"
        if call.bss_zero is not None:
            text += ", bss zero" if call.bss_zero else ", bss not yet zero"
    return text + origin


def call_faults(trace, expected, symbols):
    faults = []
    for index, want in enumerate(expected):
        if index >= len(trace.calls):
            faults.append(f"cache call {index + 1} missing: expected {show_expected(want)}")
        elif not matches(want, trace.calls[index]):
            faults.append(f"cache call {index + 1} is {show_call(trace.calls[index], symbols)}; "
                          f"expected {show_expected(want)}")
    for index in range(len(expected), len(trace.calls)):
        faults.append(f"cache call {index + 1} after the last one expected: "
                      f"{show_call(trace.calls[index], symbols)}")
    if not trace.kernel_entered:
        faults.append(f"the trace never reached the kernel's first instruction: {trace.ending}")
    if faults:
        faults.append("traced: " + "; ".join(show_call(c, symbols) for c in trace.calls))
    return faults
