/*
 * The test loader, linked where the system tests place it (QEMU loads the
 * ELF and starts the CPU at loader_start). Its parameter block follows at a
 * fixed address, written by QEMU's generic loader as single words; the
 * stack lies above. All of it sits at the top of a 512 MiB virt machine,
 * clear of QEMU's own device tree at the start of RAM.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(loader_start)

loader_base = 0x5ff00000;
loader_parameters = 0x5ff01000;
loader_stack_top = 0x5ff10000;

SECTIONS
{
    . = loader_base;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
        *(.rodata .rodata.*)
    }
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.attributes) *(.comment) *(.note*) }
}

ASSERT(. <= loader_parameters, "the loader's code must end before its parameter block")
