@ Entry and machine-level helpers of the semihosting output check: vectors
@ that take boot_putc's SVC the way a debugger that catches the vector
@ does, and a call of boot_putc with a chosen SPSR.
#include "boot/asm_macros.h"
    .syntax unified
    .arm
    .arch armv7-a
    .arch_extension virt

    .equ PSCI_SYSTEM_OFF, 0x84000008

    .section .text.entry, "ax"
@ Entered by QEMU's loader in supervisor mode; QEMU runs without
@ semihosting, so every SVC is taken.
ENTRY(_start)
    ldr     sp, =stack_top
    ldr     r0, =debugger_vectors
    mcr     p15, 0, r0, c12, c0, 0      @ VBAR
    mcr     p15, 0, r0, c7, c5, 4       @ ISB
    bl      putc_check_main
    ldr     r0, =PSCI_SYSTEM_OFF        @ ends QEMU (PSCI through HVC on virt)
    hvc     #0
    b       .
END(_start)
    .ltorg

    .text
@ debugger_vectors: an SVC is served as a debugger serves a semihosting call
@ that it caught at the vector: the call is recorded in taken_svc and the
@ caller resumes. Taking it has already put the caller's CPSR in SPSR_svc.
@ Any other exception spins, and the check times out.
    .balign 32
LOCAL_ENTRY(debugger_vectors)
    b       .
    b       .
    b       debugger_svc
    b       .
    b       .
    b       .
    b       .
    b       .
END(debugger_vectors)

@ debugger_svc: taken_svc := {r0, the byte at r1, the SVC's immediate, the
@ caller's CPSR, count + 1}; returns to the caller with every register but
@ lr_svc as it was.
LOCAL_ENTRY(debugger_svc)
    push    {r2, r3}
    ldr     r2, =taken_svc
    str     r0, [r2]                    @ operation
    ldrb    r3, [r1]
    str     r3, [r2, #4]                @ the byte it names
    ldr     r3, [lr, #-4]
    bic     r3, r3, #0xff000000
    str     r3, [r2, #8]                @ the SVC's immediate
    mrs     r3, spsr
    str     r3, [r2, #12]               @ the caller's CPSR
    ldr     r3, [r2, #16]
    add     r3, r3, #1
    str     r3, [r2, #16]               @ calls taken
    pop     {r2, r3}
    movs    pc, lr
END(debugger_svc)
    .ltorg

@ putc_with_spsr(c, spsr) -> the SPSR after boot_putc(c): SPSR_svc := spsr
@ first, as the start-up code keeps the saved boot mode there.
ENTRY(putc_with_spsr)
    push    {r4, lr}
    msr     spsr_cxsf, r1
    bl      boot_putc
    mrs     r0, spsr
    pop     {r4, pc}
END(putc_with_spsr)
