/*
 * The floor harness, linked where QEMU's generic loader places it: above the
 * kernel destination and the largest decoded payload, below the top of a
 * 512 MiB virt machine. Its own GOT is filled in at link time.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(floor_start)

SECTIONS
{
    . = 0x44000000;
    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
        *(.rodata .rodata.*)
    }
    .data : { *(.data .data.*) }
    .got : { *(.got .got.plt) }
    .bss (NOLOAD) : {
        *(.bss .bss.* COMMON)
        . = ALIGN(8);
        . += 0x4000;
        floor_stack_top = .;
    }
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}
