@ Entry of the bench kernel: its first instruction reads the PMU cycle
@ counter, its second the virtual counter, so that the count the bench
@ loader started ends here. The header matches the test kernel's
@ (finish_kernel.py fills it): magic at 0x08, image size at 0x0c, and the
@ CRC32 of the image in its last word.
#include "../boot/asm_macros.h"

    .syntax unified
    .arm
    .arch armv7-a

    .equ STACK_GAP, 0x2000              @ stack top distance above the image

    .section .text.entry, "ax"
@ _start: never returns.
ENTRY(_start)
    mrc     p15, 0, r4, c9, c13, 0      @ PMCCNTR
    b       1f
    .word   0x4b545652
DATA(kernel_image_size)
    .word   0
1:  mrrc    p15, 1, r5, r6, c14         @ CNTVCT
    adr     r12, _start
    ldr     r11, [r12, #12]
    add     sp, r12, r11
    add     sp, sp, #STACK_GAP
    bic     sp, sp, #7
    mov     r0, r4
    mov     r2, r5
    mov     r3, r6
    bl      bench_kernel_main
2:  b       2b
END(_start)
