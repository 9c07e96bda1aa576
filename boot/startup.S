@ Start-up road: entry from a bootloader at offset 0 (through the header's
@ branch to boot_entry), the self-copy out of the kernel's way, and the tail
@ shared with the firmware road (GOT fix-up, bss, decode, hand-off).
@
@ No stack until boot_entry sets sp and no valid absolute address until
@ the GOT fix-up, so all state lives in registers, in the ones that
@ supervisor and HYP mode share:
@   r4  kernel destination; bit 0 set = caches deferred
@   r7  machine number
@   r8  boot-information pointer
@   r6  self-copy offset
@   sp  boot stack (run-time stack_top)
@ Until the switch to supervisor mode the entry CPSR and the
@ boot-information pointer stay in r3 and r2, which no mode banks (FIQ mode
@ banks r8 to r12).
@ The saved boot mode is kept in the SPSR of the mode the code runs in.
@ On the bootloader road a cut image, and a payload size word that leaves
@ the kernel or the image's copy no room below 4 GiB, halt with a message
@ of their own before the GOT fix-up.

#include "arm/cpu_bits.h"
#include "asm_macros.h"
#include "image_layout.h"

    .syntax unified
    .arm
    .arch armv7-a
    .arch_extension virt

#define MEMORY_START_ALIGN 0xf8000000   @ 128 MiB
#define IMAGE_END_MARK  0x7876724f      @ "Orvx"

@ Halts with the message that the PC-relative word at \ref names. Needs
@ only the stack: halt_with_message and boot_putc use no GOT word.
.macro HALT_WITH ref
    ADDR_FROM r0, r1, \ref
    bl      halt_with_message
.endm

@ rd := the payload size word, read byte by byte (it lies unaligned).
@ Clobbers r0 and r1.
.macro LOAD_KERNEL_SIZE rd
    ADDR_FROM r0, r1, size_word_ref
    ldrb    \rd, [r0]
    ldrb    r1, [r0, #1]
    orr     \rd, \rd, r1, lsl #8
    ldrb    r1, [r0, #2]
    orr     \rd, \rd, r1, lsl #16
    ldrb    r1, [r0, #3]
    orr     \rd, \rd, r1, lsl #24
.endm

    .section .text.startup_entry, "ax"

@ boot_entry: entry from a bootloader, any mode, ARM state.
@ in: r1 = machine number, r2 = boot-information pointer; never returns.
ENTRY(boot_entry)
    mrs     r3, cpsr                    @ entry CPSR, later the saved boot mode
    bl      hyp_stub_setup              @ acts only in HYP mode; keeps r0-r4
    mov     r7, r1

    tst     r3, #3                      @ user mode: mode bits 1:0 both clear
    bne     1f
    mov     r0, #0x17                   @ semihosting: enter supervisor mode
    svc     0x123456
1:
    mrs     r0, cpsr
    and     r1, r0, #MODE_MASK
    bic     r0, r0, #MODE_MASK
    orr     r0, r0, #SVC_IRQ_FIQ_OFF
    teq     r1, #MODE_HYP
    bne     2f
    orr     r0, r0, #PSR_A              @ leaving HYP: mask asynchronous aborts too
    msr     spsr_cxsf, r0
    adr     r1, 3f
    msr     elr_hyp, r1
    eret
2:
    msr     cpsr_c, r0                  @ control byte only: A bit and flags stay
3:
    mov     r8, r2
    msr     spsr_cxsf, r3               @ SPSR_svc := saved boot mode

    ADDR_FROM r2, r3, stack_info
    mov     sp, r2                      @ run-time stack_top

    @ A bootloader that loaded a cut file leaves the data section's last
    @ word missing: stop before the payload, its size word or the GOT is
    @ read.
    ADDR_FROM r0, r1, image_end_mark_ref
    ldr     r0, [r0]
    ldr     r1, image_end_mark_value
    cmp     r0, r1
    beq     .Limage_whole
    HALT_WITH truncated_image_message_ref
.Limage_whole:
    adr     r0, boot_entry
    and     r0, r0, #MEMORY_START_ALIGN @ proposed memory start
    mov     r1, r8
    bl      choose_memory_start         @ r0 := memory start
    add     r4, r0, #KERNEL_TEXT_OFFSET

    @ Caches now, unless their page table below the destination could hit
    @ the running image: enable when this code runs at or above the
    @ destination, or when the destination lies at or above
    @ bss_end + 1 MiB + 16 KiB - 8; otherwise defer and flag it.
    ldr     r1, overlap_headroom
.Lheadroom_pc:
    add     r1, r1, pc                  @ r1 := bound
    adr     r0, .Lheadroom_pc
    cmp     r0, r4
    bhs     4f
    cmp     r4, r1
    bhs     4f
    orr     r4, r4, #1                  @ caches deferred
    b       reloc_resume
4:
    bl      caches_enable
    @ falls through into reloc_resume
END(boot_entry)

@ reloc_resume: restart point, first from boot_entry and again in the copy
@ after a self-copy. Moves the image above the kernel's end when the
@ decoded kernel would overwrite the code that decodes it.
@ in: r4, r7, r8, saved boot mode in the SPSR; never returns.
ENTRY(reloc_resume)
    ADDR_FROM r2, r3, stack_info
    mov     sp, r2                      @ run-time stack_top
    ldr     r3, stack_info + 4
    adr     r0, stack_info
    add     r10, r0, r3                 @ r10 := run-time data_end
    LOAD_KERNEL_SIZE r5

    @ Sums that pass the top of the address space are tested by their
    @ carry: a kernel that would end there fits nowhere.
    adds    r12, r4, r5                 @ r12 := kernel end
    bcc     .Lkernel_fits
    HALT_WITH kernel_too_large_message_ref
.Lkernel_fits:
    adds    r0, sp, #(DECOMPRESSOR_HEAP_SIZE + HEAP_OVERLAP_MARGIN)
    bcs     .Lheap_end_wraps            @ no destination lies beyond the heap
    cmp     r4, r0                      @ destination beyond heap end + 16 KiB
    bhs     runtime_setup
.Lheap_end_wraps:
    adr     r1, runtime_setup
    cmp     r12, r1                     @ kernel ends at or below runtime_setup
    bls     runtime_setup

    @ The copy goes to (kernel end + 0x900) rounded down to 256 bytes, a
    @ multiple of 32 as the copy source is, so that the move keeps the HYP
    @ vectors 32-byte aligned. The rounding takes off at most 0xff bytes:
    @ between the decoded kernel's end and the copy lie more than 0x800
    @ and at most 0x900 bytes.
    adds    r9, r12, #0x900
    bcs     .Lno_room_for_copy
    bic     r9, r9, #0xff               @ r9 := copy destination
    adr     r0, reloc_resume
    bic     r11, r0, #31                @ r11 := copy source
    add     r0, sp, #DECOMPRESSOR_HEAP_SIZE
    sub     r0, r0, r11                 @ the copy's span, up to its heap end
    cmn     r0, r9                      @ carry: the copy would pass the top
    bcc     .Lcopy_fits
.Lno_room_for_copy:
    HALT_WITH no_room_for_copy_message_ref
.Lcopy_fits:
    mrs     r0, spsr
    and     r0, r0, #MODE_MASK
    teq     r0, #MODE_HYP
    bne     1f
    ADDR_FROM r1, r0, hyp_trap_vectors_ref
    sub     r1, r1, r11
    add     r1, r1, r9                  @ the stub's vectors in the copy
    bl      hyp_vectors_replace
1:
    sub     r10, r10, r11
    add     r10, r10, #31
    bic     r10, r10, #31               @ length, a multiple of 32
    add     r12, r11, r10               @ source end
    add     r9, r9, r10                 @ destination end
    mov     r10, r11                    @ source start
    mov     r11, r12
2:                                      @ 32 bytes a step, highest block first
    ldmdb   r11!, {r0-r3, r5, r6, r12, lr}
    stmdb   r9!, {r0-r3, r5, r6, r12, lr}
    cmp     r11, r10
    bhi     2b

    sub     r6, r9, r10                 @ offset, a multiple of 32
    mov     r0, r9
    add     r1, sp, r6                  @ the copy's stack_top
    bl      caches_clean_range          @ copied image, bss and stack
    adr     r0, reloc_resume
    add     r0, r0, r6
    mov     pc, r0                      @ continue in the copy
END(reloc_resume)

@ runtime_setup: common tail of both roads. Fixes the GOT, zeroes the bss,
@ enables deferred caches, decodes the kernel and enters it.
@ in: r4 (bit 0 may be set), r7, r8, sp = run-time stack_top, saved boot
@ mode in the SPSR; never returns.
ENTRY(runtime_setup)
    adr     r0, reloc_info
    ldmia   r0, {r1, r2, r3, r5, r9}    @ link-time: reloc_info, bss, GOT bounds
    subs    r0, r0, r1                  @ relocation delta
    beq     2f
    add     r2, r2, r0
    add     r3, r3, r0
    add     r5, r5, r0
    add     r9, r9, r0
1:
    cmp     r5, r9
    bhs     2f
    ldr     r1, [r5]
    add     r1, r1, r0
    str     r1, [r5], #4
    b       1b
2:
    mov     r0, #0
3:
    cmp     r2, r3
    strlo   r0, [r2], #4
    blo     3b

    tst     r4, #1
    beq     4f
    bic     r4, r4, #1
    bl      caches_enable
4:
    mov     r0, r4
    mov     r1, sp
    add     r2, sp, #DECOMPRESSOR_HEAP_SIZE
    mov     r3, r7
    bl      unpack_kernel_image

    LOAD_KERNEL_SIZE r5
    mov     r0, r4
    add     r1, r4, r5
    bl      caches_clean_range
    bl      caches_disable

    mrs     r0, spsr
    and     r0, r0, #MODE_MASK
    teq     r0, #MODE_HYP
    bne     jump_to_kernel
    ADDR_FROM r1, r0, hyp_handoff_vectors_ref
    bl      hyp_vectors_replace
    hvc     #0                          @ enters hyp_handoff_vectors, slot 5
5:
    b       5b
END(runtime_setup)

    .balign 4
@ Link-time addresses, read as such: the run-time address of reloc_info
@ minus its first word is the relocation delta.
DATA(reloc_info)
    .word   reloc_info
    .word   bss_begin
    .word   bss_end
    .word   got_begin
    .word   got_end
END(reloc_info)

@ stack_top and data_end as distances from stack_info.
DATA(stack_info)
    .word   stack_top - stack_info
    .word   data_end - stack_info
END(stack_info)

@ The early-cache bound, run-time bss_end + 1 MiB + 16 KiB - 8, as a
@ distance from the instruction that reads it (PC reads 8 ahead).
DATA(overlap_headroom)
    .word   bss_end + EARLY_CACHE_BOUND - (.Lheadroom_pc + 8)
END(overlap_headroom)

@ The payload size word, as a distance from this word.
DATA(size_word_ref)
    .word   payload_size_offset - size_word_ref
END(size_word_ref)

hyp_trap_vectors_ref:
    .word   hyp_trap_vectors - hyp_trap_vectors_ref
hyp_handoff_vectors_ref:
    .word   hyp_handoff_vectors - hyp_handoff_vectors_ref

@ The data section's last word, as a distance, and what it holds.
image_end_mark_ref:
    .word   image_end_mark - image_end_mark_ref
image_end_mark_value:
    .word   IMAGE_END_MARK

@ The start-up code's own fatal messages, as distances.
truncated_image_message_ref:
    .word   truncated_image_message - truncated_image_message_ref
kernel_too_large_message_ref:
    .word   kernel_too_large_message - kernel_too_large_message_ref
no_room_for_copy_message_ref:
    .word   no_room_for_copy_message - no_room_for_copy_message_ref

    .section .rodata.startup_messages, "a"
truncated_image_message:
    .asciz  "Boot image is truncated: the end of its data section is missing"
kernel_too_large_message:
    .asciz  "Payload size word puts the kernel's end beyond 4 GiB"
no_room_for_copy_message:
    .asciz  "No room below 4 GiB to move the boot image above the kernel"

@ The last word of the file (boot/image.ld places it at data_end - 4).
    .section .image_end_mark, "aw"
DATA(image_end_mark)
    .word   IMAGE_END_MARK
END(image_end_mark)
