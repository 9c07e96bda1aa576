@ Calls an image routine from C with the start-up code's registers: r0, r1,
@ r4 and r5 as given, marks in the registers that the routine must keep,
@ and hands back r0 and those registers as they were after the call.
@
@ void call_startup_routine(StartupRegisters* registers, const void* routine);
@ StartupRegisters: in r0, r1, r4, r5; out r0, then the kept r4, r6, r7,
@ r8, r10, r11 and the change of sp (see startup_registers.h).
    .syntax unified
    .arm

    .bss
    .balign 4
.Lsaved_sp:     .space 4
.Lregisters:    .space 4

    .text
    .global call_startup_routine
    .type call_startup_routine, %function
call_startup_routine:
    push    {r4-r11, lr}
    ldr     r12, =.Lsaved_sp
    str     sp, [r12]
    str     r0, [r12, #4]
    mov     r12, r1
    ldr     r4, [r0, #8]
    ldr     r5, [r0, #12]
    ldr     r1, [r0, #4]
    ldr     r0, [r0]
    ldr     r6, =0x66666666
    ldr     r7, =0x77777777
    ldr     r8, =0x88888888
    ldr     r10, =0xaaaaaaaa
    ldr     r11, =0xbbbbbbbb
    blx     r12
    ldr     r12, =.Lsaved_sp
    ldr     r3, [r12]
    sub     r3, sp, r3
    ldr     r2, [r12, #4]
    str     r0, [r2, #16]
    add     r1, r2, #20
    stm     r1, {r4, r6, r7, r8, r10, r11}
    str     r3, [r2, #44]
    ldr     sp, [r12]
    pop     {r4-r11, pc}
    .size call_startup_routine, . - call_startup_routine
    .ltorg
