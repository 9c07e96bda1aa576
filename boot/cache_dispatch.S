@ Per-processor cache and MMU control: the dispatcher and the table it walks.
@ caches_enable, caches_disable and caches_clean_range each name a slot of the
@ entry that matches the main ID register, and the routine in that slot
@ returns straight to their caller. No stack, no globals; the table is found
@ PC-relatively, so all of this runs before the GOT fix-up and at any address.
#include "asm_macros.h"
#include "cache_table.h"
    .syntax unified
    .arm

    .section .text.cache_dispatch, "ax"

@ cpu_cache_dispatch: reads MIDR and continues in the given slot of the first
@ entry for which (MIDR ^ cpu_id) & cpu_id_mask == 0. The last entry matches
@ every processor, so the walk needs no end test.
@ in: r3 = slot offset, lr = the operation's caller; r0, r1 passed through
@ keeps r0, r1, r4, r6-r8, r10, r11, sp, lr
@ clobbers r2, r3, r5, r9, r12, flags
ENTRY(cpu_cache_dispatch)
    mrc     p15, 0, r9, c0, c0, 0       @ r9 = MIDR
    adr     r12, cpu_cache_table
1:  ldmia   r12, {r2, r5}               @ cpu_id, cpu_id_mask
    eor     r2, r2, r9
    tst     r2, r5
    addeq   pc, r12, r3                 @ run the slot of the matching entry
    add     r12, r12, #ENTRY_SIZE
    b       1b
END(cpu_cache_dispatch)

@ One entry: cpu_id, cpu_id_mask, then one instruction per operation
@ (enable, disable, clean): a branch to the routine or a plain return.
#define NONE mov pc, lr
#define CPU(id, mask, enable, disable, clean) \
    .word id, mask; enable; disable; clean

DATA(cpu_cache_table)
    @ ARM, pre-ARM7 ID format
    CPU(0x41000000, 0xff00f000, NONE, NONE, NONE)
    @ ARM7 format, parts 0x700-0x71f
    CPU(0x41007000, 0xfff8fe00, NONE, NONE, NONE)
    @ ARM720T
    CPU(0x41807200, 0xffffff00, b v4_mmu_caches_enable, b v4_mmu_caches_disable, NONE)
    @ ARM740T: protection unit
    CPU(0x41007400, 0xff00ff00, b arm740_mpu_caches_enable, b arm740_mpu_caches_disable, b arm740_mpu_caches_clean)
    @ ARM940T, ARM946E-S: protection unit
    CPU(0x41009400, 0xff00ff00, b arm940_mpu_caches_enable, b arm940_mpu_caches_disable, b arm940_mpu_caches_clean)
    @ ARM926EJ-S
    CPU(0x41069260, 0xff0ffff0, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v5tej_caches_clean)
    @ any implementer, ARM7 ID format
    CPU(0x00007000, 0x0000f000, NONE, NONE, NONE)
    @ StrongARM SA-110, SA-1100
    CPU(0x4401a100, 0xffffffe0, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v4_evict_caches_clean)
    @ StrongARM SA-1110
    CPU(0x6901b110, 0xfffffff0, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v4_evict_caches_clean)
    @ Marvell, architecture 5, parts 0x690-0x69f
    CPU(0x56056900, 0xffffff00, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v4_evict_caches_clean)
    @ Marvell, variant 1, architecture 5, parts 0x800-0x8ff
    CPU(0x56158000, 0xfffff000, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v5tej_caches_clean)
    @ Marvell, architecture 5
    CPU(0x56050000, 0xff0f0000, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v5tej_caches_clean)
    @ Faraday FA526
    CPU(0x66015261, 0xff01fff1, b fa526_caches_enable, b v4_mmu_caches_disable, b fa526_caches_clean)
    @ architecture 2: ARMv4T
    CPU(0x00020000, 0x000f0000, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v4_evict_caches_clean)
    @ architecture 5: ARMv5TE
    CPU(0x00050000, 0x000f0000, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v4_evict_caches_clean)
    @ architecture 6: ARMv5TEJ
    CPU(0x00060000, 0x000f0000, b v4_mmu_caches_enable, b v4_mmu_caches_disable, b v5tej_caches_clean)
    @ architecture 7 (ARMv6), ARM11 parts 0xb00-0xbff
    CPU(0x0007b000, 0x000ff000, b v6_mmu_caches_enable, b v4_mmu_caches_disable, b v6_mmu_caches_clean)
    @ CPUID scheme: ARMv7 and later
    CPU(0x000f0000, 0x000f0000, b v7_mmu_caches_enable, b v7_mmu_caches_disable, b v7_mmu_caches_clean)
    @ every other processor: caches and MMU stay as they are
    CPU(0x00000000, 0x00000000, NONE, NONE, NONE)
END(cpu_cache_table)
