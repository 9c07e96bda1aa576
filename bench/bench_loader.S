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

    .syntax unified
    .arm
    .arch armv7-a

    .equ PARAM_ENTRY, 0x00
    .equ PARAM_R0, 0x04
    .equ PARAM_FILL_START, 0x10
    .equ PARAM_FILL_END, 0x14
    .equ PARAM_CYCLES, 0x20
    .equ PARAM_VIRTUAL_COUNT, 0x24

    .equ PMCR_ENABLE_RESET, 0x7             @ E, P, C: count, from zero
    .equ CYCLE_COUNTER_BIT, 0x80000000
    .equ FILL_PATTERN, 0xe7f000f0           @ as the test loader fills

    .section .text.start, "ax"
@ bench_loader_start: the CPU starts here, in supervisor mode. Never returns.
ENTRY(bench_loader_start)
    ldr     r12, =bench_parameters
    ldr     r0, [r12, #PARAM_FILL_START]
    ldr     r1, [r12, #PARAM_FILL_END]
    ldr     r2, =FILL_PATTERN
    mov     r3, r2
    mov     r4, r2
    mov     r5, r2
    mov     r6, r2
    mov     r7, r2
    mov     r8, r2
    mov     r9, r2
1:  cmp     r0, r1
    stmlo   r0!, {r2-r9}                    @ 32 bytes per step
    blo     1b

    mov     r0, #CYCLE_COUNTER_BIT
    mcr     p15, 0, r0, c9, c12, 3          @ PMOVSR: clear the overflow flag
    mcr     p15, 0, r0, c9, c12, 1          @ PMCNTENSET: cycle counter on
    mov     r0, #PMCR_ENABLE_RESET
    mcr     p15, 0, r0, c9, c12, 0          @ PMCR
    mcr     p15, 0, r0, c7, c5, 4           @ ISB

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

