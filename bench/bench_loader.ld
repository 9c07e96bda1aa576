/*
 * The bench loader, at the top of a 512 MiB virt machine, clear of QEMU's
 * device tree at the start of RAM and of every image the benchmarks place.
 * Its parameter block follows at a fixed address that the bench kernel
 * reads too.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(bench_loader_start)

bench_parameters = 0x5ff01000;

SECTIONS
{
    . = 0x5ff00000;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.attributes) *(.comment) *(.note*) }
}

ASSERT(. <= bench_parameters, "the loader's code must end before its parameter block")
