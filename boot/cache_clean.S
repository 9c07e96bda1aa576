@ Cache clean: caches_clean_range and the per-processor clean routines. They
@ write dirty data-cache lines back and invalidate the instruction cache, so
@ that what was written through the data cache can run as code and be seen
@ with the caches off. While the caches-deferred flag (bit 0 of r4) is set
@ the data cache was never turned on by this code, and its work is skipped.
@ No stack, no globals.
#include "arm/cpu_bits.h"
#include "asm_macros.h"
#include "cache_table.h"
    .syntax unified
    .arm

    .section .text.cache_clean, "ax"

@ caches_clean_range: clean [start, end) as the processor's table entry says;
@ only the ARMv7 routine limits its work to the range.
@ in: r0 = start, r1 = end (exclusive, above start), r4 = destination | flag
@ keeps r4, r6-r8, r10, r11, sp
@ clobbers r0-r3, r5, r9, r12, flags
ENTRY(caches_clean_range)
    mov     r3, #SLOT_CLEAN
    b       cpu_cache_dispatch
END(caches_clean_range)

@ v7_mmu_caches_clean: the whole data cache where the processor offers the
@ whole-cache operation, else line by line over the range; then the
@ instruction cache, whatever the flag.
@ in: r0 = start, r1 = end, r4 = destination | flag
@ clobbers r0-r3, flags
ENTRY(v7_mmu_caches_clean)
    mrc     p15, 0, r2, c1, c0, 0
    tst     r2, #SCTLR_CP15BEN          @ CP15 barriers enabled?
    orreq   r2, r2, #SCTLR_CP15BEN
    mcreq   p15, 0, r2, c1, c0, 0
    mcreq   p15, 0, r2, c7, c5, 4       @ ISB
    tst     r4, #1
    bne     .Lv7_clean_tail             @ caches deferred: no data-cache work
    mrc     p15, 0, r2, c0, c1, 5       @ ID_MMFR1
    tst     r2, #ID_MMFR1_L1_HARVARD_WHOLE @ whole-cache operations offered?
    mcrne   p15, 0, r2, c7, c14, 0      @ clean and invalidate the D cache
    bne     .Lv7_clean_tail
    mrc     p15, 0, r3, c0, c0, 1       @ CTR
    mov     r3, r3, lsr #16
    and     r3, r3, #0xf                @ DminLine, log2 of words
    mov     r2, #4
    mov     r3, r2, lsl r3              @ r3 = smallest D line in bytes
    sub     r2, r3, #1
    bic     r0, r0, r2                  @ first line
    sub     r1, r1, #1
    bic     r1, r1, r2                  @ last line
1:  mcr     p15, 0, r0, c7, c14, 1      @ DCCIMVAC: clean+invalidate line to PoC
    cmp     r0, r1
    add     r0, r0, r3
    blo     1b
.Lv7_clean_tail:
    mov     r0, #0
    mcr     p15, 0, r0, c7, c10, 4      @ DSB
    mcr     p15, 0, r0, c7, c5, 0       @ ICIALLU
    mcr     p15, 0, r0, c7, c10, 4      @ DSB
    mcr     p15, 0, r0, c7, c5, 4       @ ISB
    mov     pc, lr
END(v7_mmu_caches_clean)

@ v6_mmu_caches_clean: ARM11. The instruction cache and the write buffer are
@ seen to whatever the flag.
@ in: r4 = destination | flag
@ clobbers r0, flags
ENTRY(v6_mmu_caches_clean)
    mov     r0, #0
    tst     r4, #1
    mcreq   p15, 0, r0, c7, c14, 0      @ clean and invalidate the D cache
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate the I cache
    mcreq   p15, 0, r0, c7, c15, 0      @ clean and invalidate both caches
    mcr     p15, 0, r0, c7, c10, 4      @ drain write buffer
    mov     pc, lr
END(v6_mmu_caches_clean)

@ v5tej_caches_clean: test, clean and invalidate the D cache until it
@ reports clean (Z set).
@ in: r4 = destination | flag
@ clobbers r0, flags
ENTRY(v5tej_caches_clean)
    tst     r4, #1
    movne   pc, lr
1:  mrc     p15, 0, APSR_nzcv, c7, c14, 3   @ test, clean, invalidate
    bne     1b
    mov     r0, #0
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate the I cache
    mcr     p15, 0, r0, c7, c10, 4      @ drain write buffer
    mov     pc, lr
END(v5tej_caches_clean)

@ v4_evict_caches_clean: for cores without a clean operation. Reading as
@ many bytes as the D cache holds displaces every line and so writes the
@ dirty ones back. Without a cache type register (CTR reads as MIDR) the
@ cache is taken as 64 KiB of 32-byte lines.
@ in: r4 = destination | flag
@ clobbers r0-r3, r5, r12, flags
ENTRY(v4_evict_caches_clean)
    tst     r4, #1
    movne   pc, lr
    mrc     p15, 0, r2, c0, c0, 0       @ MIDR
    mrc     p15, 0, r3, c0, c0, 1       @ CTR
    cmp     r2, r3
    moveq   r1, #0x10000                @ no CTR: 64 KiB
    moveq   r5, #32                     @ at a 32-byte stride
    beq     .Levict
    mov     r12, r3, lsr #18
    and     r12, r12, #7                @ D size field
    mov     r1, #1024
    mov     r1, r1, lsl r12             @ size = 1024 << field
    tst     r3, #0x4000                 @ M bit: half as much again
    addne   r1, r1, r1, lsr #1
    mov     r12, r3, lsr #12
    and     r12, r12, #3                @ D line length field
    mov     r5, #8
    mov     r5, r5, lsl r12             @ stride = 8 << field
.Levict:
    mov     r0, pc
    bic     r0, r0, #63                 @ from the running code, 64-byte aligned
1:  ldr     r2, [r0], r5
    subs    r1, r1, r5
    bhi     1b
    mov     r0, #0
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate the I cache
    mcr     p15, 0, r0, c7, c6, 0       @ invalidate the D cache
    mcr     p15, 0, r0, c7, c10, 4      @ drain write buffer
    mov     pc, lr
END(v4_evict_caches_clean)

@ fa526_caches_clean: Faraday FA526.
@ in: r4 = destination | flag
@ clobbers r0, flags
ENTRY(fa526_caches_clean)
    tst     r4, #1
    movne   pc, lr
    mov     r0, #0
    mcr     p15, 0, r0, c7, c14, 0      @ clean and invalidate the D cache
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate the I cache
    mcr     p15, 0, r0, c7, c10, 4      @ drain write buffer
    mov     pc, lr
END(fa526_caches_clean)

@ arm940_mpu_caches_clean: ARM940T and ARM946E-S, D cache cleaned and
@ invalidated by index: segments 7 down to 0, entries 63 down to 0.
@ in: r4 = destination | flag
@ clobbers r0, r2, r3, flags
ENTRY(arm940_mpu_caches_clean)
    tst     r4, #1
    movne   pc, lr
    mov     r2, #7 << 5                 @ segment 7
1:  mov     r3, #63 << 26               @ entry 63
2:  orr     r0, r3, r2
    mcr     p15, 0, r0, c7, c14, 2      @ clean and invalidate D entry
    subs    r3, r3, #1 << 26
    bcs     2b
    subs    r2, r2, #1 << 5
    bcs     1b
    mov     r0, #0
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate the I cache
    mcr     p15, 0, r0, c7, c10, 4      @ drain write buffer
    mov     pc, lr
END(arm940_mpu_caches_clean)

@ arm740_mpu_caches_clean: ARM740T, one unified cache, invalidated whole.
@ in: r4 = destination | flag
@ clobbers r0, flags
ENTRY(arm740_mpu_caches_clean)
    tst     r4, #1
    movne   pc, lr
    mov     r0, #0
    mcr     p15, 0, r0, c7, c0, 0       @ invalidate the cache
    mov     pc, lr
END(arm740_mpu_caches_clean)
