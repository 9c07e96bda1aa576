@ Entry of the test kernel. Position-independent: it runs wherever it was
@ placed and finds its stack above its own image.
@
@ Image header (the build fills it in, see finish_kernel.py):
@   0x00  the first instruction, which takes the entry address
@   0x04  branch over the header
@   0x08  magic 0x4b545652 ("RVTK")
@   0x0c  image size in bytes, the CRC32 trailer word included
@ The last word of the image is the CRC32 of every byte before it.
#include "../../boot/asm_macros.h"

    .syntax unified
    .arm

    .equ STACK_GAP, 0x2000              @ stack top distance above the image

    .section .text.entry, "ax"
@ _start: records the entry registers and calls kernel_main.
@ in: r0, r1, r2 and the CPSR as the boot image left them; nothing else used.
@ Never returns.
ENTRY(_start)
    sub     r12, pc, #8                 @ r12 = address of this instruction
    b       1f
    .word   0x4b545652
DATA(kernel_image_size)
    .word   0
1:  mrs     r3, cpsr
    ldr     r11, [r12, #12]             @ image size
    add     sp, r12, r11
    add     sp, sp, #STACK_GAP
    bic     sp, sp, #7
    sub     sp, sp, #24                 @ struct entry_state, 8-byte aligned
    stm     sp, {r0, r1, r2, r3, r12}   @ r0, r1, r2, cpsr, entry
    mov     r0, sp
    bl      kernel_main
2:  b       2b                          @ kernel_main does not return
END(_start)
