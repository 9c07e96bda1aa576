@ Cache enable: caches_enable, the per-processor enable routines and the MMU
@ switch. MMU cores get the identity map of build_identity_map, the cores
@ with a protection unit one region over the whole address space. No stack,
@ no globals; a routine that calls another keeps its return address in r10.
#include "arm/cpu_bits.h"
#include "asm_macros.h"
#include "cache_table.h"
    .syntax unified
    .arm

    .section .text.cache_enable, "ax"

@ caches_enable: turns the caches on (with the MMU and an identity map, or
@ the protection unit) as the processor's table entry says. Called at most
@ once per boot, with the MMU or protection unit off.
@ in: r4 = destination (bit 0 ignored)
@ keeps r4, r6-r8, r11, sp
@ clobbers r0-r3, r5, r9, r10, r12, flags
ENTRY(caches_enable)
    mov     r3, #SLOT_ENABLE
    b       cpu_cache_dispatch
END(caches_enable)

@ v6_mmu_caches_enable: ARM11. Alignment faults off, unaligned access model
@ on, then as on ARMv4.
@ in: r4 = destination; clobbers as caches_enable
ENTRY(v6_mmu_caches_enable)
    mrc     p15, 0, r0, c1, c0, 0
    bic     r0, r0, #SCTLR_A            @ alignment faults off
    orr     r0, r0, #SCTLR_U            @ unaligned access model on
    mcr     p15, 0, r0, c1, c0, 0
    b       v4_mmu_caches_enable
END(v6_mmu_caches_enable)

@ v4_mmu_caches_enable: ARMv4 to ARMv6 MMU cores.
@ in: r4 = destination; clobbers as caches_enable
ENTRY(v4_mmu_caches_enable)
    mov     r10, lr
    mov     r5, #(SECTION_TYPE | SECTION_B | SECTION_C | SECTION_XN) @ bit 4 set: older format
    bl      build_identity_map
    mov     r1, #0
    mcr     p15, 0, r1, c7, c10, 4      @ drain write buffer
    mcr     p15, 0, r1, c8, c7, 0       @ invalidate TLBs
    mrc     p15, 0, r1, c1, c0, 0
    orr     r1, r1, #(SCTLR_I | SCTLR_RR)
    orr     r1, r1, #(SCTLR_P | SCTLR_D)
    bl      mmu_switch_on
    mov     r1, #0
    mcr     p15, 0, r1, c8, c7, 0       @ invalidate TLBs
    mov     pc, r10
END(v4_mmu_caches_enable)

@ fa526_caches_enable: Faraday FA526.
@ in: r4 = destination; clobbers as caches_enable
ENTRY(fa526_caches_enable)
    mov     r10, lr
    mov     r5, #(SECTION_TYPE | SECTION_B | SECTION_C | SECTION_XN) @ bit 4 set: older format
    bl      build_identity_map
    mov     r1, #0
    mcr     p15, 0, r1, c7, c7, 0       @ invalidate I and D caches
    mcr     p15, 0, r1, c7, c10, 4      @ drain write buffer
    mcr     p15, 0, r1, c8, c7, 0       @ invalidate TLBs
    mrc     p15, 0, r1, c1, c0, 0
    orr     r1, r1, #SCTLR_I
    bl      mmu_switch_on
    mov     r1, #0
    mcr     p15, 0, r1, c8, c7, 0       @ invalidate TLBs
    mov     pc, r10
END(fa526_caches_enable)

@ v7_mmu_caches_enable: ARMv7 and later. With an MMU (VMSA): the identity
@ map, short descriptors through TTBR0 alone, domain 0 as client so that
@ execute-never applies outside the window. Without one: caches only.
@ in: r4 = destination; clobbers as caches_enable
ENTRY(v7_mmu_caches_enable)
    mov     r10, lr
    mrc     p15, 0, r0, c1, c0, 0
    tst     r0, #SCTLR_CP15BEN          @ CP15 barriers enabled?
    orreq   r0, r0, #SCTLR_CP15BEN
    mcreq   p15, 0, r0, c1, c0, 0
    mcreq   p15, 0, r0, c7, c5, 4       @ ISB
    mrc     p15, 0, r0, c0, c1, 4       @ ID_MMFR0
    tst     r0, #ID_MMFR0_VMSA          @ VMSA?
    movne   r5, #(SECTION_TYPE | SECTION_B | SECTION_C) @ executable
    blne    build_identity_map          @ r0 = table
    mov     r1, #0
    mcr     p15, 0, r1, c7, c10, 4      @ DSB
    mrc     p15, 0, r2, c0, c1, 4       @ ID_MMFR0 again: build_identity_map
    ands    r2, r2, #ID_MMFR0_VMSA      @ changed the flags; VMSA?
    mcrne   p15, 0, r1, c8, c7, 0       @ TLBIALL
    mrc     p15, 0, r1, c1, c0, 0
    bic     r1, r1, #SCTLR_TRE
    orr     r1, r1, #(SCTLR_I | SCTLR_RR)
    orr     r1, r1, #(SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN) @ bits 3 and 4 read as one
    bic     r1, r1, #SCTLR_A
    orr     r1, r1, #SCTLR_U
    orrne   r1, r1, #SCTLR_M
    beq     1f
    mrc     p15, 0, r3, c2, c0, 2       @ TTBCR
    bic     r3, r3, #TTBCR_EAE          @ short descriptors
    bic     r3, r3, #(TTBCR_N_MASK | TTBCR_PD0) @ N = 0, table walks through TTBR0
    mcr     p15, 0, r0, c2, c0, 0       @ TTBR0 = table
    mvn     r2, #2
    mcr     p15, 0, r2, c3, c0, 0       @ DACR: domain 0 client, 1-15 manager
    mcr     p15, 0, r3, c2, c0, 2       @ TTBCR
1:  mcr     p15, 0, r0, c7, c5, 4       @ ISB
    mcr     p15, 0, r1, c1, c0, 0       @ SCTLR
    mrc     p15, 0, r1, c1, c0, 0
    mcr     p15, 0, r0, c7, c5, 4       @ ISB
    mov     pc, r10
END(v7_mmu_caches_enable)

@ arm940_mpu_caches_enable: ARM940T and ARM946E-S. Region 7 covers the whole
@ 4 GiB, cacheable, bufferable and fully accessible, for data and code.
@ in: nothing used; clobbers r0, r1
ENTRY(arm940_mpu_caches_enable)
    mov     r0, #0x3f                   @ base 0, 4 GiB, enabled
    mcr     p15, 0, r0, c6, c7, 0       @ data region 7
    mcr     p15, 0, r0, c6, c7, 1       @ instruction region 7
    mov     r0, #0x80                   @ region 7
    mcr     p15, 0, r0, c2, c0, 0       @ data cacheable
    mcr     p15, 0, r0, c2, c0, 1       @ instruction cacheable
    mcr     p15, 0, r0, c3, c0, 0       @ bufferable
    mov     r0, #0xc000                 @ region 7 full access
    mcr     p15, 0, r0, c5, c0, 1       @ instruction permissions
    mcr     p15, 0, r0, c5, c0, 0       @ data permissions
    mov     r0, #0
    mcr     p15, 0, r0, c7, c10, 4      @ drain write buffer
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate I cache
    mcr     p15, 0, r0, c7, c6, 0       @ invalidate D cache
    mrc     p15, 0, r1, c1, c0, 0
    orr     r1, r1, #SCTLR_I
    orr     r1, r1, #(SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D) @ bits 3 and 5 read as one
    mcr     p15, 0, r1, c1, c0, 0
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate I cache
    mcr     p15, 0, r0, c7, c6, 0       @ invalidate D cache
    mov     pc, lr
END(arm940_mpu_caches_enable)

@ arm740_mpu_caches_enable: ARM740T. Region 7 covers the whole 4 GiB,
@ cacheable, buffered and fully accessible.
@ in: nothing used; clobbers r0, r1
ENTRY(arm740_mpu_caches_enable)
    mov     r0, #0x3f                   @ base 0, 4 GiB, enabled
    mcr     p15, 0, r0, c6, c7, 0       @ region 7
    mov     r0, #0x80                   @ region 7
    mcr     p15, 0, r0, c2, c0, 0       @ cacheable
    mcr     p15, 0, r0, c3, c0, 0       @ write buffer
    mov     r0, #0xc000                 @ region 7 full access
    mcr     p15, 0, r0, c5, c0, 0       @ permissions
    mov     r0, #0
    mcr     p15, 0, r0, c7, c0, 0       @ invalidate the cache
    mrc     p15, 0, r1, c1, c0, 0
    orr     r1, r1, #(SCTLR_M | SCTLR_C | SCTLR_W) @ protection unit, cache, write buffer
    mcr     p15, 0, r1, c1, c0, 0
    mcr     p15, 0, r0, c7, c0, 0       @ invalidate the cache
    mov     pc, lr
END(arm740_mpu_caches_enable)

@ mmu_switch_on: turns the MMU, the D cache and the write buffer on with the
@ given table, every domain as manager. The three steps share one 32-byte
@ group of instructions, and the return waits for the SCTLR read-back.
@ in: r0 = table address, r1 = SCTLR value
@ keeps everything but r1, r2
    .balign 32
ENTRY(mmu_switch_on)
    orr     r1, r1, #(SCTLR_M | SCTLR_C | SCTLR_W)
    mcr     p15, 0, r0, c2, c0, 0       @ TTBR0 = table
    mvn     r2, #0
    mcr     p15, 0, r2, c3, c0, 0       @ DACR: all domains manager
    mcr     p15, 0, r1, c1, c0, 0       @ SCTLR
    mrc     p15, 0, r1, c1, c0, 0       @ read it back
    sub     pc, lr, r1, lsr #32         @ return once the read has completed
END(mmu_switch_on)
