/*
 * The test kernel: one position-independent block, linked at 0 and run
 * wherever it is placed. entry.S's header comes first; the build appends
 * the padding and the CRC32 trailer word after the last linked byte.
 * Nothing may need a load-time fix-up: no GOT, no absolute data words.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

SECTIONS
{
    . = 0;
    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
    }
    .got : { *(.got .got.plt) }
    .bss : { *(.bss .bss.* COMMON) }
    /DISCARD/ : {
        *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*)
        *(.init_array*) *(.fini_array*)
    }
}

ASSERT(_start == 0, "the entry header must be first")
ASSERT(SIZEOF(.got) == 0, "the test kernel must not use a GOT")
ASSERT(SIZEOF(.bss) == 0, "the test kernel has no bss: its image is checksummed whole")
