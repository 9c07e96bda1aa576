@ The flat identity map that the MMU enable routines switch to. It uses no
@ privileged instruction, so the unit tests run it as it is.
#include "arm/cpu_bits.h"
#include "asm_macros.h"
#include "image_layout.h"
    .syntax unified
    .arm

    .section .text.cache_enable, "ax"

@ build_identity_map: fills the 16 KiB first-level table that ends at or
@ below the destination with 4096 sections, each mapping i MiB to itself.
@ Sections inside the cacheable window (256 MiB from the table address
@ rounded down to 256 KiB; none when the window would reach 4 GiB) get
@ the flags F, the others are uncached and unbuffered (0xc12).
@ The section of the running code and the next one (section 0 after the
@ last) get F as well, so the code keeps running cached wherever it lies.
@ in: r4 = destination (bit 0 ignored), r5 = F, the cacheable section flags
@ out: r0 = table address
@ keeps r4, r6-r8, r10, r11, sp, lr
@ clobbers r1-r3, r5, r9, r12, flags
ENTRY(build_identity_map)
    sub     r0, r4, #PAGE_TABLE_SIZE
    mov     r0, r0, lsr #14
    mov     r0, r0, lsl #14             @ table = (destination - 16 KiB) & ~0x3fff
    mov     r9, r0, lsr #18
    mov     r9, r9, lsl #18             @ window start: table rounded down to 256 KiB
    add     r12, r9, #0x10000000        @ window end, modulo 4 GiB
    orr     r5, r5, #SECTION_AP_RW      @ read/write everywhere
    mov     r1, #0                      @ section base b
    mov     r2, r0
1:  orr     r3, r1, #SECTION_AP_RW
    orr     r3, r3, #(SECTION_XN | SECTION_TYPE) @ outside: uncached, unbuffered, bit 4
    cmp     r1, r9                      @ window start <= b
    cmphs   r12, r1                     @ and b < window end
    orrhi   r3, r1, r5
    orrhi   r3, r3, #SECTION_TYPE       @ inside: b | 0xc02 | F
    str     r3, [r2], #4
    adds    r1, r1, #0x100000
    bne     1b                          @ until b wraps past 4 GiB
    mov     r1, pc
    mov     r1, r1, lsr #20
    mov     r1, r1, lsl #20             @ base of the running code's section
    orr     r3, r1, r5
    orr     r3, r3, #SECTION_B
    str     r3, [r0, r1, lsr #18]
    add     r1, r1, #0x100000           @ the next section (wraps to 0 at 4 GiB)
    orr     r3, r1, r5
    orr     r3, r3, #SECTION_B
    str     r3, [r0, r1, lsr #18]
    mov     pc, lr
END(build_identity_map)
