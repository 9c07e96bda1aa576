@ HYP-MMU loader: stands in for firmware that leaves the CPU in HYP mode
@ with its own HYP translation on. It builds a long-descriptor identity map
@ of the 4 GiB in 1 GiB blocks (RAM from 0x40000000 normal write-back
@ memory, the rest device memory), turns on the HYP MMU and caches with
@ HYP exceptions set to Thumb state (the image must undo that), and enters
@ the image's loader_reentry with the registers of its parameter block.
@
@ Parameter block at hyp_mmu_parameters (words, written by QEMU's generic
@ loader): 0x00 entry address, 0x04 r0, 0x08 r1, 0x0c r2.
#include "boot/asm_macros.h"
#include "include/arm/cpu_bits.h"

    .syntax unified
    .arm
    .arch armv7-a
    .arch_extension virt

    .equ BLOCK_NORMAL, (1 << 10) | (3 << 8) | (1 << 6) | (0 << 2) | 1  @ AF, inner shareable, AttrIndx 0
    .equ BLOCK_DEVICE, (1 << 10) | (1 << 6) | (1 << 2) | 1             @ AF, AttrIndx 1
    .equ HMAIR0_VALUE, 0x00ff               @ attr 0 normal write-back, attr 1 device
    .equ HTCR_VALUE, 0x80803500             @ 32-bit input, walks write-back, inner shareable
    .equ HSCTLR_MMU_CACHES_TE, HSCTLR_M | HSCTLR_C | HSCTLR_I | HSCTLR_TE

    .section .text.start, "ax"
@ hyp_mmu_loader_start: the CPU starts here in HYP mode. Never returns.
ENTRY(hyp_mmu_loader_start)
    ldr     r0, =hyp_mmu_table
    ldr     r1, =BLOCK_DEVICE
    mov     r2, #0
    str     r1, [r0, #0]                    @ 0x00000000: device
    str     r2, [r0, #4]
    ldr     r1, =(0x40000000 | BLOCK_NORMAL)
    str     r1, [r0, #8]                    @ 0x40000000: RAM
    str     r2, [r0, #12]
    ldr     r1, =(0x80000000 | BLOCK_DEVICE)
    str     r1, [r0, #16]
    str     r2, [r0, #20]
    ldr     r1, =(0xc0000000 | BLOCK_DEVICE)
    str     r1, [r0, #24]
    str     r2, [r0, #28]
    dsb

    ldr     r1, =HMAIR0_VALUE
    mcr     p15, 4, r1, c10, c2, 0          @ HMAIR0
    ldr     r1, =HTCR_VALUE
    mcr     p15, 4, r1, c2, c0, 2           @ HTCR
    mcrr    p15, 4, r0, r2, c2              @ HTTBR := table
    mcr     p15, 4, r2, c8, c7, 0           @ TLBIALLH
    dsb
    isb
    mrc     p15, 4, r1, c1, c0, 0
    ldr     r3, =HSCTLR_MMU_CACHES_TE
    orr     r1, r1, r3
    mcr     p15, 4, r1, c1, c0, 0           @ HSCTLR: MMU, caches, TE
    isb

    ldr     r12, =hyp_mmu_parameters
    ldmib   r12, {r0, r1, r2}
    ldr     r12, [r12]
    mov     pc, r12
END(hyp_mmu_loader_start)
    .ltorg
