"""Instruction counts from the 32-bit PMU cycle counter, whose wraps are
recovered from the 64-bit virtual counter (62.5 MHz: one tick per 16
instructions under -icount shift=0)."""

WRAP = 1 << 32
INSTRUCTIONS_PER_TICK = 16


def exact_count(cycles_start, cycles_end, virtual_start, virtual_end):
    """Instructions between two cycle-counter reads: the 32-bit difference
    plus the number of wraps that makes it agree with the virtual counter
    (which is exact to a few ticks, far inside half a wrap)."""
    low = (cycles_end - cycles_start) % WRAP
    estimate = (virtual_end - virtual_start) * INSTRUCTIONS_PER_TICK
    return low + round((estimate - low) / WRAP) * WRAP


def value(values, key):
    return int(values[key], 0)
