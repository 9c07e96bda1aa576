@ Calls build_identity_map (or a copy of it) from C with the start-up code's
@ registers: r4 = destination, r5 = flags, and marks in the registers it
@ must keep.
@
@ uint32_t call_build_identity_map(uint32_t destination, uint32_t flags,
@                                  KeptRegisters* kept, const void* routine);
@ Returns the table address; kept receives r4, r6, r7, r8, r10, r11 as they
@ were after the call and the change of sp.
    .syntax unified
    .arm

    .bss
    .balign 4
.Lsaved_sp:     .space 4
.Lkept:         .space 4

    .text
    .global call_build_identity_map
    .type call_build_identity_map, %function
call_build_identity_map:
    push    {r4-r11, lr}
    ldr     r12, =.Lsaved_sp
    str     sp, [r12]
    str     r2, [r12, #4]
    mov     r4, r0
    mov     r5, r1
    ldr     r6, =0x66666666
    ldr     r7, =0x77777777
    ldr     r8, =0x88888888
    ldr     r10, =0xaaaaaaaa
    ldr     r11, =0xbbbbbbbb
    blx     r3
    ldr     r12, =.Lsaved_sp
    ldr     r3, [r12]
    sub     r3, sp, r3
    ldr     r2, [r12, #4]
    stm     r2, {r4, r6, r7, r8, r10, r11}
    str     r3, [r2, #24]
    ldr     sp, [r12]
    pop     {r4-r11, pc}
    .size call_build_identity_map, . - call_build_identity_map
    .ltorg
