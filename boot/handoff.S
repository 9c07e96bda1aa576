@ Hand-off to the kernel, and loader_reentry, the EFI stub's way into the
@ start-up code. This run of code, from the cache dispatcher before it to
@ the end of loader_reentry, is cleaned from the caches as one range on
@ re-entry. Registers as in startup.S: r4 destination, r7 machine number,
@ r8 boot-information pointer.

#include "arm/cpu_bits.h"
#include "asm_macros.h"

    .syntax unified
    .arm
    .arch armv7-a
    .arch_extension virt

    .section .text.handoff, "ax"

@ hyp_handoff_vectors: HYP vectors for the hand-off. An HVC from supervisor
@ mode (slot 5) enters the kernel in HYP mode; an HVC taken in HYP mode
@ (slot 2) first turns the HYP MMU and data cache off. Every other slot
@ spins.
    .balignl 32, 0xe320f000
ENTRY(hyp_handoff_vectors)
    b       .                           @ 0x00 reset
    b       .                           @ 0x04 undefined
    b       hyp_handoff_mmu_off         @ 0x08 hypervisor call in HYP mode
    b       .                           @ 0x0c prefetch abort
    b       .                           @ 0x10 data abort
    b       jump_to_kernel              @ 0x14 hypervisor trap
    b       .                           @ 0x18 IRQ
    b       .                           @ 0x1c FIQ
END(hyp_handoff_vectors)

@ jump_to_kernel: enters the kernel at the destination in ARM state.
@ in: r4 = destination (bit 0 clear), r7, r8; never returns.
ENTRY(jump_to_kernel)
    mov     r0, #0
    mov     r1, r7
    mov     r2, r8
    mov     pc, r4
END(jump_to_kernel)

@ hyp_handoff_mmu_off: HYP MMU and data cache off, then the kernel. HYP
@ mode only: the barrier is the instruction, since the CP15 form may be
@ disabled in HYP mode.
@ in: as jump_to_kernel; clobbers r0; never returns.
ENTRY(hyp_handoff_mmu_off)
    mrc     p15, 4, r0, c1, c0, 0       @ HSCTLR
    bic     r0, r0, #(HSCTLR_M | HSCTLR_C)
    mcr     p15, 4, r0, c1, c0, 0
    isb
    b       jump_to_kernel
END(hyp_handoff_mmu_off)

@ loader_reentry: entry from the EFI stub after ExitBootServices.
@ in: r0 = kernel destination (even), r1 = device tree, r2 = its size in
@ bytes; never returns. The tree size lives in r11, which the cache
@ routines keep.
ENTRY(loader_reentry)
    mov     r4, r0
    mov     r8, r1
    mov     r11, r2

    ADDR_FROM r0, r1, handoff_run_start_ref
    ADDR_FROM r1, r2, handoff_run_end_ref
    bl      caches_clean_range          @ the code that runs around the MMU switch

    mrs     r0, cpsr
    msr     spsr_cxsf, r0               @ current mode = saved boot mode
    and     r1, r0, #MODE_MASK
    teq     r1, #MODE_HYP
    bne     3f

    mrc     p15, 4, r0, c1, c0, 0       @ HSCTLR
    tst     r0, #HSCTLR_M
    beq     1f
    bic     r0, r0, #HSCTLR_TE          @ HYP MMU on: keep the firmware's mapping,
    mcr     p15, 4, r0, c1, c0, 0       @ take HYP exceptions in ARM state
    ADDR_FROM r0, r1, hyp_handoff_vectors_ref
    mcr     p15, 4, r0, c12, c0, 0      @ HVBAR := hyp_handoff_vectors
    isb
    b       4f
1:
    bl      hyp_stub_setup              @ HYP MMU off: install the stub, drop to SVC
    mrs     r0, cpsr
    bic     r0, r0, #MODE_MASK
    orr     r0, r0, #SVC_IRQ_FIQ_OFF
    orr     r0, r0, #PSR_A
    msr     spsr_cxsf, r0
    adr     r1, 2f
    msr     elr_hyp, r1
    eret
2:
    mov     r0, #MODE_HYP
    msr     spsr_cxsf, r0               @ saved boot mode: HYP
    orr     r4, r4, #1                  @ own caches, deferred
    b       4f
3:
    mrc     p15, 0, r0, c1, c0, 0       @ SCTLR
    tst     r0, #SCTLR_M
    orreq   r4, r4, #1                  @ MMU off: own caches, deferred
4:
    mov     r0, r8
    add     r1, r8, r11
    bl      caches_clean_range          @ the whole tree
    ADDR_FROM r0, r1, reentry_stack_ref
    mov     sp, r0
    mvn     r7, #0                      @ machine number 0xffffffff
    b       runtime_setup
END(loader_reentry)

    .balign 4
@ stack_top as a distance from this word.
DATA(reentry_stack_ref)
    .word   stack_top - reentry_stack_ref
END(reentry_stack_ref)
handoff_run_start_ref:
    .word   handoff_run_start - handoff_run_start_ref
handoff_run_end_ref:
    .word   handoff_run_end - handoff_run_end_ref
hyp_handoff_vectors_ref:
    .word   hyp_handoff_vectors - hyp_handoff_vectors_ref
