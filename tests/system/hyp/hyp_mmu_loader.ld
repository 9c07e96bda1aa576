/*
 * The HYP-MMU loader, linked where the HYP system test places it, below
 * the test loader at the top of a 512 MiB virt machine: code, then its
 * parameter block, then its translation table.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(hyp_mmu_loader_start)

hyp_mmu_parameters = 0x5fe01000;
hyp_mmu_table = 0x5fe02000;

SECTIONS
{
    . = 0x5fe00000;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.attributes) *(.comment) *(.note*) }
}

ASSERT(. <= hyp_mmu_parameters, "the loader's code must end before its parameter block")
