@ Entry from a bootloader. Placeholder until the start-up code lands: it
@ spins, so that an image entered at offset 0 stops in a known place.
    .syntax unified
    .arm
    .section .text.startup_entry, "ax"
    .global boot_entry
    .type boot_entry, %function
boot_entry:
    b       boot_entry
    bl      unpack_kernel_image     @ not reached; links the decompressor in
    .size boot_entry, . - boot_entry
