/* Spreads one word over eight registers and stores them together until r0 reaches r1. */
@ The pattern the bootloader stand-ins fill memory with before they enter
@ the image, so that anything the image forgets to copy or zero shows.

    .equ FILL_PATTERN, 0xe7f000f0           @ UDF #0: executing it traps

@ FILL_WITH_PATTERN: fills [r0, r1) with FILL_PATTERN, 32 bytes a step
@ (nothing when r0 >= r1). Uses r0 and r2-r9; needs a literal pool.
.macro FILL_WITH_PATTERN
    ldr     r2, =FILL_PATTERN
    mov     r3, r2
    mov     r4, r2
    mov     r5, r2
    mov     r6, r2
    mov     r7, r2
    mov     r8, r2
    mov     r9, r2
1:  cmp     r0, r1
    stmlo   r0!, {r2-r9}
    /* Tests the flags of the cmp, which stmlo leaves alone; a 40-byte range therefore gets 64
       bytes. */
    blo     1b
.endm
