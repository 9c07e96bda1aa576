/* The semihosting output check, a raw image that QEMU's loader places at
 * the start of RAM + 0x10000 on the virt machine. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

SECTIONS
{
    . = 0x40010000;
    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
        *(.rodata .rodata.*)
    }
    .data : { *(.data .data.*) }
    .bss : {
        *(.bss .bss.* COMMON)
        . = ALIGN(8);
        . += 0x1000;
        stack_top = .;
    }
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}
