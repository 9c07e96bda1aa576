@ Test loader: stands in for a bootloader. It fills a range of memory with
@ a pattern (so that anything the boot image forgets to copy or zero shows),
@ then enters the image at a chosen address, in a chosen mode, with chosen
@ r0, r1 and r2 (in a chosen mode with IRQ and FIQ unmasked, so that the
@ image must mask them itself).
@
@ Parameter block at loader_parameters (words; QEMU's RAM starts zeroed):
@   0x00  entry address (image load address + entry offset)
@   0x04  mode: 0 = stay in the mode and masks QEMU started with (HYP
@         with virtualization=on), else the CPSR mode (0x10 user, 0x13
@         supervisor, 0x1f system)
@   0x08  r0    0x0c  r1    0x10  r2
@   0x14  fill start, 0x18 fill end (exclusive, 32-byte aligned; equal: none)
@
@ In user mode the image asks semihosting (SVC 0x123456, r0 = 0x17) for
@ supervisor mode; QEMU does not serve semihosting from user mode, so the
@ SVC reaches the loader's vector, which returns to the caller in supervisor
@ mode. Any other exception taken before the kernel installs its own
@ vectors is reported through semihosting and ends QEMU with status 3.
#include "../../boot/asm_macros.h"
#include "../../include/arm/cpu_bits.h"
#include "fill_pattern.h"

    .syntax unified
    .arm
    .arch armv7-a
    .arch_extension virt

    .equ PARAM_ENTRY, 0x00
    .equ PARAM_MODE, 0x04
    .equ PARAM_R0, 0x08
    .equ PARAM_FILL_START, 0x14
    .equ PARAM_FILL_END, 0x18

    .equ SYS_WRITE0, 0x04
    .equ SYS_EXIT_EXTENDED, 0x20
    .equ EXIT_UNEXPECTED, 3

    .section .text.start, "ax"
@ loader_start: the CPU starts here, in QEMU's reset state. Uses every
@ register; never returns.
ENTRY(loader_start)
    ldr     sp, =loader_stack_top
    mrs     r0, cpsr
    and     r0, r0, #MODE_MASK
    cmp     r0, #MODE_HYP
    msreq   sp_svc, sp                      @ the SVC handler's stack, from HYP
    ldr     r0, =loader_vectors
    mcr     p15, 0, r0, c12, c0, 0          @ VBAR := loader_vectors
    mcr     p15, 0, r0, c7, c5, 4           @ ISB

    ldr     r12, =loader_parameters
    ldr     r0, [r12, #PARAM_FILL_START]
    ldr     r1, [r12, #PARAM_FILL_END]
    FILL_WITH_PATTERN

    ldr     lr, [r12, #PARAM_ENTRY]
    ldr     r3, [r12, #PARAM_MODE]
    add     r12, r12, #PARAM_R0
    cmp     r3, #0
    ldm     r12, {r0, r1, r2}
    moveq   pc, lr                          @ stay in the current mode
    orr     r3, r3, #PSR_A                  @ I and F clear, A masked
    msr     spsr_cxsf, r3
    mrs     r4, cpsr
    and     r4, r4, #MODE_MASK
    cmp     r4, #MODE_HYP
    movsne  pc, lr                          @ exception return into the mode
    msr     elr_hyp, lr
    eret
END(loader_start)
    .ltorg

@ Exception vectors in effect until the kernel takes over.
    .balign 32
DATA(loader_vectors)
    b       unexpected_reset
    b       unexpected_undefined
    b       svc_entry
    b       unexpected_prefetch_abort
    b       unexpected_data_abort
    b       unexpected_reserved
    b       unexpected_irq
    b       unexpected_fiq

@ svc_entry: answers the semihosting call "enter supervisor mode" made
@ from user mode by returning to the caller in supervisor mode with all
@ registers unchanged; any other SVC is unexpected.
ENTRY(svc_entry)
    push    {r0, r1}
    ldr     r0, [lr, #-4]
    bic     r0, r0, #0xff000000             @ the SVC's immediate
    ldr     r1, =0x123456
    cmp     r0, r1
    ldr     r0, [sp]
    cmpeq   r0, #0x17
    bne     unexpected_svc
    mrs     r0, spsr
    bic     r0, r0, #MODE_MASK
    orr     r0, r0, #MODE_SVC
    msr     spsr_cxsf, r0
    pop     {r0, r1}
    movs    pc, lr
END(svc_entry)

.macro UNEXPECTED name, text
LOCAL_ENTRY(unexpected_\name)
    adr     r0, 9f
    b       report_unexpected
9:  .asciz  "\text"
    .balign 4
END(unexpected_\name)
.endm

    UNEXPECTED reset, "reset"
    UNEXPECTED undefined, "undefined instruction"
    UNEXPECTED svc, "SVC"
    UNEXPECTED prefetch_abort, "prefetch abort"
    UNEXPECTED data_abort, "data abort"
    UNEXPECTED reserved, "reserved vector"
    UNEXPECTED irq, "IRQ"
    UNEXPECTED fiq, "FIQ"

@ report_unexpected: r0 = name of the exception, lr = the mode's return
@ address. Prints "test-loader: unexpected <name>, lr=0x<lr>" and ends QEMU.
LOCAL_ENTRY(report_unexpected)
    mov     r5, lr
    mov     r4, r0
    adr     r1, .Lprefix
    mov     r0, #SYS_WRITE0
    svc     0x123456
    mov     r1, r4
    mov     r0, #SYS_WRITE0
    svc     0x123456
    ldr     sp, =loader_stack_top
    sub     sp, sp, #16
    mov     r1, sp
    mov     r2, #28
    adr     r3, .Lhex_digits
1:  mov     r0, r5, lsr r2                  @ eight hex digits of lr
    and     r0, r0, #0xf
    ldrb    r0, [r3, r0]
    strb    r0, [r1], #1
    subs    r2, r2, #4
    bpl     1b
    mov     r0, #'\n'
    strb    r0, [r1], #1
    mov     r0, #0
    strb    r0, [r1]
    adr     r1, .Llr
    mov     r0, #SYS_WRITE0
    svc     0x123456
    mov     r1, sp
    mov     r0, #SYS_WRITE0
    svc     0x123456
    adr     r1, .Lexit_args
    mov     r0, #SYS_EXIT_EXTENDED
    svc     0x123456
2:  b       2b
END(report_unexpected)

    .balign 4
.Lexit_args:
    .word   0x20026, EXIT_UNEXPECTED        @ ADP_Stopped_ApplicationExit
.Lprefix:
    .asciz  "test-loader: unexpected "
.Llr:
    .asciz  ", lr=0x"
.Lhex_digits:
    .ascii  "0123456789abcdef"
