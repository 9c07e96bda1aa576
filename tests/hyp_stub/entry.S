@ Entry and machine-level helpers of the stub test program: mode changes,
@ calls with every register loaded and recorded, vector tables of its own
@ and the semihosting call.
#include "boot/asm_macros.h"
#include "arm/cpu_bits.h"
    .syntax unified
    .arm
    .arch armv7-a
    .arch_extension virt
    .arch_extension sec

    .section .text.entry, "ax"
@ Entered by QEMU's loader in HYP mode. Faults taken in supervisor mode
@ reach fault_vectors, and in HYP mode too until the stub moves HVBAR.
ENTRY(_start)
    ldr     sp, =hyp_stack_top
    ldr     r4, =fault_vectors
    mcr     p15, 0, r4, c12, c0, 0      @ VBAR of supervisor mode
    mcr     p15, 4, r4, c12, c0, 0      @ HVBAR
    mrs     r0, cpsr
    bl      hyp_phase_one
    b       .
END(_start)

    .text
@ drop_to_svc: from HYP to supervisor mode with I, F and A masked, on the
@ same stack, returning to the caller.
@ clobbers r0-r3, r12
ENTRY(drop_to_svc)
    mov     r12, lr
    mov     r3, sp
    mrs     r0, cpsr
    bic     r0, r0, #MODE_MASK
    orr     r0, r0, #SVC_IRQ_FIQ_OFF
    orr     r0, r0, #PSR_A
    msr     spsr_cxsf, r0               @ SPSR_hyp: own SPSR in HYP mode
    adr     r1, 1f
    msr     elr_hyp, r1
    eret
1:  mov     sp, r3
    mov     pc, r12
END(drop_to_svc)

@ A register file: r0-r12, sp, lr, cpsr (16 words).
@ PROBE name, instruction: name(in, out) loads r0-r12, sp and lr from in,
@ sets the flags to NZCV = 1111, executes the instruction, and records
@ every register and the CPSR in out. The C++ side compares the two.
.macro PROBE name, insn
ENTRY(\name)
    push    {r4-r11, lr}
    str     r1, .L\name\()_out
    str     sp, .L\name\()_sp
    msr     cpsr_f, #0xf0000000
    ldr     sp, [r0, #52]
    ldr     lr, [r0, #56]
    ldm     r0, {r0-r12}
    \insn
    str     r12, .L\name\()_r12
    ldr     r12, .L\name\()_out
    stm     r12, {r0-r11}
    ldr     r0, .L\name\()_r12
    str     r0, [r12, #48]
    str     sp, [r12, #52]
    str     lr, [r12, #56]
    mrs     r0, cpsr
    str     r0, [r12, #60]
    ldr     sp, .L\name\()_sp
    pop     {r4-r11, pc}
.L\name\()_out: .word 0
.L\name\()_sp:  .word 0
.L\name\()_r12: .word 0
END(\name)
.endm

    PROBE setup_with_registers, "bl hyp_stub_setup"
    PROBE hvc_with_registers, "hvc #0"

@ hyp_call_jump(target): stub call 1 from supervisor mode; returns only
@ when the stub fails to jump.
ENTRY(hyp_call_jump)
    mov     r1, r0
    mov     r0, #1
    hvc     #0
    mov     pc, lr
END(hyp_call_jump)

@ hyp_phase_two_entry: where call 1 lands, in HYP mode, on a fresh stack.
ENTRY(hyp_phase_two_entry)
    ldr     sp, =hyp_stack_top
    mrs     r0, cpsr
    bl      hyp_phase_two
    b       .
END(hyp_phase_two_entry)

@ marking_vectors: a second HYP vector table. An HVC from supervisor mode
@ that arrives here makes r1 the vector base again and returns
@ MARKING_RESULT, so the caller sees which table took the call.
    .balignl 32, 0xe320f000
ENTRY(marking_vectors)
    .rept 5
    b       .
    .endr
    b       .Lmark
    b       .
    b       .
.Lmark:
    mcr     p15, 4, r1, c12, c0, 0      @ HVBAR := r1
    ldr     r0, .Lmarking_result
    eret
.Lmarking_result:
    .word   0x7e570005
END(marking_vectors)

@ fault_vectors: exceptions the test does not expect, in supervisor mode
@ (VBAR) and, until the stub replaces them, in HYP mode (HVBAR); each
@ reports its slot.
    .balignl 32, 0xe320f000
ENTRY(fault_vectors)
    .irp slot, 0, 1, 2, 3, 4, 5, 6, 7
    b       .Lfault_\slot
    .endr
    .irp slot, 0, 1, 2, 3, 4, 5, 6, 7
.Lfault_\slot:
    mov     r0, #\slot
    b       .Lfault
    .endr
.Lfault:
    ldr     sp, =fault_stack_top
    mrs     r1, cpsr
    bl      report_fault
    b       .
END(fault_vectors)

@ semihost(op, arg) -> result: the ARM semihosting call.
ENTRY(semihost)
    svc     #0x123456
    mov     pc, lr
END(semihost)
