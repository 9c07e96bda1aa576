@ Bench loader: stands in for a bootloader and starts the count. It fills
@ one range of memory with a pattern (the boot stack and heap whose use the
@ bench kernel then reads back), starts the PMU cycle counter, records the
@ 64-bit virtual counter and the cycle counter, and branches into the image
@ with the registers a bootloader passes.
@
@ Parameter block at bench_parameters (words, written by QEMU's loader):
@   0x00  entry address     0x04 r0     0x08 r1     0x0c r2
@   0x10  fill start        0x14 fill end (exclusive, 32-byte aligned)
@ Written here, read by the bench kernel:
@   0x20  cycle counter read just before the branch
@   0x24  virtual counter, low word     0x28 high word
#include "../boot/asm_macros.h"
#include "../tests/loader/fill_pattern.h"
#include "cycle_counter.h"

    .syntax unified
    .arm
    .arch armv7-a

    .equ PARAM_ENTRY, 0x00
    .equ PARAM_R0, 0x04
    .equ PARAM_FILL_START, 0x10
    .equ PARAM_FILL_END, 0x14
    .equ PARAM_CYCLES, 0x20
    .equ PARAM_VIRTUAL_COUNT, 0x24

    .section .text.start, "ax"
@ bench_loader_start: the CPU starts here, in supervisor mode. Never returns.
ENTRY(bench_loader_start)
    ldr     r12, =bench_parameters
    ldr     r0, [r12, #PARAM_FILL_START]
    ldr     r1, [r12, #PARAM_FILL_END]
    FILL_WITH_PATTERN

    START_CYCLE_COUNTER

    ldr     lr, [r12, #PARAM_ENTRY]
    add     r3, r12, #PARAM_R0
    ldm     r3, {r0, r1, r2}
    mrrc    p15, 1, r4, r5, c14             @ CNTVCT
    strd    r4, r5, [r12, #PARAM_VIRTUAL_COUNT]
    mrc     p15, 0, r4, c9, c13, 0          @ PMCCNTR
    str     r4, [r12, #PARAM_CYCLES]
    mov     pc, lr                          @ the calibration run measures these
END(bench_loader_start)
    .ltorg

