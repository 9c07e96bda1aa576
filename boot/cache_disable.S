@ Cache and MMU disable: caches_disable and the per-processor disable
@ routines. Each turns the MMU (or protection unit) and the data cache off
@ and leaves the instruction cache as it is. No stack, no globals.
#include "arm/cpu_bits.h"
#include "asm_macros.h"
#include "cache_table.h"
    .syntax unified
    .arm

    .section .text.cache_disable, "ax"

@ caches_disable: turns the MMU (or protection unit) and the data cache off
@ as the processor's table entry says, so that the code that follows runs on
@ physical addresses.
@ in: nothing
@ keeps r4, r6-r8, r10, r11, sp
@ clobbers r0-r3, r5, r9, r12, flags
ENTRY(caches_disable)
    mov     r3, #SLOT_DISABLE
    b       cpu_cache_dispatch
END(caches_disable)

@ v4_mmu_caches_disable: ARMv4 to ARMv6 MMU cores.
@ in: nothing; keeps all but r0 and the flags
ENTRY(v4_mmu_caches_disable)
    mrc     p15, 0, r0, c1, c0, 0
    bic     r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W) @ MMU, D cache, write buffer off
    mcr     p15, 0, r0, c1, c0, 0
    mov     r0, #0
    mcr     p15, 0, r0, c7, c7, 0       @ invalidate I and D caches
    mcr     p15, 0, r0, c8, c7, 0       @ invalidate TLBs
    mov     pc, lr
END(v4_mmu_caches_disable)

@ v7_mmu_caches_disable: ARMv7 and later.
@ in: nothing; keeps all but r0 and the flags
ENTRY(v7_mmu_caches_disable)
    mrc     p15, 0, r0, c1, c0, 0
    bic     r0, r0, #(SCTLR_M | SCTLR_C) @ MMU, D cache off
    mcr     p15, 0, r0, c1, c0, 0
    mov     r0, #0
    mcr     p15, 0, r0, c8, c7, 0       @ TLBIALL
    mcr     p15, 0, r0, c7, c5, 6       @ BPIALL
    mcr     p15, 0, r0, c7, c10, 4      @ DSB
    mcr     p15, 0, r0, c7, c5, 4       @ ISB
    mov     pc, lr
END(v7_mmu_caches_disable)

@ arm940_mpu_caches_disable: ARM940T and ARM946E-S protection unit.
@ in: nothing; keeps all but r0 and the flags
ENTRY(arm940_mpu_caches_disable)
    mrc     p15, 0, r0, c1, c0, 0
    bic     r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W) @ protection unit, D cache, write buffer off
    mcr     p15, 0, r0, c1, c0, 0
    mov     r0, #0
    mcr     p15, 0, r0, c7, c10, 4      @ drain write buffer
    mcr     p15, 0, r0, c7, c6, 0       @ invalidate D cache
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate I cache
    mov     pc, lr
END(arm940_mpu_caches_disable)

@ arm740_mpu_caches_disable: ARM740T protection unit, one unified cache.
@ in: nothing; keeps all but r0 and the flags
ENTRY(arm740_mpu_caches_disable)
    mrc     p15, 0, r0, c1, c0, 0
    bic     r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W) @ protection unit, cache, write buffer off
    mcr     p15, 0, r0, c1, c0, 0
    mov     r0, #0
    mcr     p15, 0, r0, c7, c0, 0       @ invalidate the cache
    mov     pc, lr
END(arm740_mpu_caches_disable)
