@ Entry of the floor harness: a stack, the PMU cycle counter counting from
@ zero, then floor_main. take_stamp reads the two counters the same way the
@ bench loader and kernel do.
#include "../boot/asm_macros.h"
#include "cycle_counter.h"

    .syntax unified
    .arm
    .arch armv7-a

    .section .text.entry, "ax"
@ floor_start: the CPU starts here, in supervisor mode. Never returns.
ENTRY(floor_start)
    ldr     sp, =floor_stack_top
    START_CYCLE_COUNTER
    bl      floor_main
1:  b       1b
END(floor_start)
    .ltorg

@ take_stamp(stamp *out): out->virtual_count := CNTVCT, then
@ out->cycles := PMCCNTR, the last read before the return.
ENTRY(take_stamp)
    mrrc    p15, 1, r2, r3, c14
    strd    r2, r3, [r0, #8]
    mrc     p15, 0, r1, c9, c13, 0
    str     r1, [r0]
    bx      lr
END(take_stamp)
