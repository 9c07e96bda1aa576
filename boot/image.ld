/*
 * Layout of the boot image. Linked at 0; every address below is both a file
 * offset and an image-relative address.
 *
 *   0x0000  boot-image header, also the DOS header ("MZ", e_lfanew = 0x40)
 *   0x0040  PE/COFF header: signature, file header, PE32 optional header,
 *           two section headers (.text, .data)
 *   0x0138  two no-op words, then zeros up to 0x1000
 *   0x1000  code: start-up code first (boot_entry), then everything else
 *           table_offset: boot-image table ("KLSZ" entry, end word), guard
 *           read-only data
 *           payload_start: XZ stream, then the payload size word (unaligned)
 *           payload_end
 *   .data   next 4 KiB boundary: GOT (got_begin..got_end), EFI stub data,
 *           zeros, and in the last word image_end_mark; data_end (a multiple
 *           of 0x200 above .data start)
 *   ---------------------------- end of the file ----------------------------
 *   bss     bss_begin = data_end .. bss_end
 *   stack   bss_end .. stack_top (4 KiB)
 *   heap    stack_top .. stack_top + 64 KiB
 *   ------------- end of the PE image (SizeOfImage, next 0x200) -------------
 *
 * The PE image's ".data" section covers data, bss, stack and heap, so the
 * firmware allocates (and zero-fills) the heap with the rest of the image.
 * A bootloader loads up to data_end (image_end_address); the boot-image
 * table tells it the heap size.
 *
 * kernel_bss_size is given on the linker's command line; the sizes and the
 * text offset come from include/image_layout.h (the build preprocesses this
 * script).
 */
#include "image_layout.h"

OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(boot_entry)
EXTERN(loader_entry)

boot_stack_size = BOOT_STACK_SIZE;
decompressor_heap_size = DECOMPRESSOR_HEAP_SIZE;
kernel_text_offset = KERNEL_TEXT_OFFSET;

SECTIONS
{
    . = 0;

    .text : {
        /* Boot-image header: eight no-op words (the first two are "MZ"
         * and an exclusive-or that the second undoes), a branch to 0x1000. */
        LONG(0xe2255a4d)
        LONG(0xe2255a4d)
        LONG(0xe1a00000) LONG(0xe1a00000) LONG(0xe1a00000)
        LONG(0xe1a00000) LONG(0xe1a00000) LONG(0xe1a00000)
        LONG(0xea0003f6)
        LONG(0x016f2818)            /* image_magic */
        LONG(0)                     /* image_load_address */
        LONG(data_end)              /* image_end_address */
        LONG(0x04030201)            /* endian_flag */
        LONG(0x45454545)            /* table_magic */
        LONG(table_offset)          /* table_offset */
        LONG(0x40)                  /* pe_header_offset, e_lfanew */

        /* PE/COFF signature and file header. */
        LONG(0x00004550)
        SHORT(0x01c2)               /* Machine: IMAGE_FILE_MACHINE_THUMB */
        SHORT(2)                    /* NumberOfSections */
        LONG(0)                     /* TimeDateStamp */
        LONG(0)                     /* PointerToSymbolTable */
        LONG(0)                     /* NumberOfSymbols */
        SHORT(0x90)                 /* SizeOfOptionalHeader */
        SHORT(0x0306)               /* Characteristics */

        /* PE32 optional header. */
        SHORT(0x010b)               /* Magic */
        BYTE(2) BYTE(0x14)          /* linker version */
        LONG(data_start - 0x1000)   /* SizeOfCode */
        LONG(pe_data_virtual_size)  /* SizeOfInitializedData */
        LONG(0)                     /* SizeOfUninitializedData */
        LONG(loader_entry)          /* AddressOfEntryPoint */
        LONG(0x1000)                /* BaseOfCode */
        LONG(data_start)            /* BaseOfData */
        LONG(0)                     /* ImageBase */
        LONG(0x1000)                /* SectionAlignment */
        LONG(0x200)                 /* FileAlignment */
        SHORT(0) SHORT(0)           /* operating-system version */
        SHORT(1) SHORT(0)           /* image version */
        SHORT(0) SHORT(0)           /* subsystem version */
        LONG(0)                     /* Win32VersionValue */
        LONG(data_start + pe_data_virtual_size) /* SizeOfImage */
        LONG(0x1000)                /* SizeOfHeaders */
        LONG(0)                     /* CheckSum */
        SHORT(10)                   /* Subsystem: EFI application */
        SHORT(0)                    /* DllCharacteristics */
        LONG(0) LONG(0) LONG(0) LONG(0) /* stack and heap reserve, commit */
        LONG(0)                     /* LoaderFlags */
        LONG(6)                     /* NumberOfRvaAndSizes */
        QUAD(0) QUAD(0) QUAD(0) QUAD(0) QUAD(0) QUAD(0) /* directories */

        /* Section ".text". */
        BYTE(0x2e) BYTE(0x74) BYTE(0x65) BYTE(0x78)
        BYTE(0x74) BYTE(0) BYTE(0) BYTE(0)
        LONG(data_start - 0x1000)   /* VirtualSize */
        LONG(0x1000)                /* VirtualAddress */
        LONG(data_start - 0x1000)   /* SizeOfRawData */
        LONG(0x1000)                /* PointerToRawData */
        LONG(0) LONG(0)             /* relocations, line numbers */
        SHORT(0) SHORT(0)
        LONG(0x60000020)            /* code, execute, read */

        /* Section ".data". */
        BYTE(0x2e) BYTE(0x64) BYTE(0x61) BYTE(0x74)
        BYTE(0x61) BYTE(0) BYTE(0) BYTE(0)
        LONG(pe_data_virtual_size)  /* VirtualSize */
        LONG(data_start)            /* VirtualAddress */
        LONG(data_end - data_start) /* SizeOfRawData */
        LONG(data_start)            /* PointerToRawData */
        LONG(0) LONG(0)
        SHORT(0) SHORT(0)
        LONG(0xc0000040)            /* initialised data, read, write */

        LONG(0xe320f000) LONG(0xe320f000)

        . = 0x1000;
        /* Gaps between pieces of code (before 32-byte aligned vector
         * tables) hold ARM no-op words 0xe320f000. */
        FILL(0x00f020e3)
        /* Start-up code first; a self-copy moves everything from
         * reloc_resume's 32-byte boundary up. */
        KEEP(*(.text.startup_entry))
        KEEP(*(.text.startup))
        /* One run, cleaned from the caches as one range on re-entry from
         * the EFI stub: dispatcher and table, disable and clean routines,
         * hand-off pieces and loader_reentry. */
        handoff_run_start = .;
        KEEP(*(.text.cache_dispatch))
        KEEP(*(.text.cache_disable))
        KEEP(*(.text.cache_clean))
        KEEP(*(.text.handoff))
        handoff_run_end = .;
        KEEP(*(.text.cache_enable))
        KEEP(*(.text.hyp_stub))
        *(.text .text.*)
        code_end = .;
        FILL(0)

        . = ALIGN(4);
        table_offset = .;
        LONG(6)                     /* table_entry_length */
        LONG(0x5a534c4b)            /* "KLSZ" */
        LONG(payload_size_offset)
        LONG(kernel_bss_size)
        LONG(kernel_text_offset)
        LONG(decompressor_heap_size)
        LONG(0)                     /* end of the table */
        LONG(0x4b434f52)            /* stack-protector guard word */

        *(.rodata .rodata.*)

        payload_start = .;
        KEEP(*(.payload))
        payload_end = .;
        payload_size_offset = payload_end - 4;
        . = ALIGN(0x1000);
    }

    .data : {
        data_start = .;
        got_begin = .;
        *(.got)
        got_end = .;
        *(.got.plt)
        *(.data .data.*)
        /* The file's last word: the start-up code reads it to tell a
         * whole image from a cut one. */
        . = ALIGN(. + 4, 0x200) - 4;
        KEEP(*(.image_end_mark))
        data_end = .;
    }

    .bss (NOLOAD) : {
        bss_begin = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(8);
        bss_end = .;
    }

    stack_top = bss_end + boot_stack_size;
    pe_data_virtual_size = ALIGN(stack_top + decompressor_heap_size - data_start, 0x200);

    /* Nothing runs global constructors: a link that brings one in stops
     * at the check below instead of leaving the global unset. */
    .constructors : {
        KEEP(*(.preinit_array*)) KEEP(*(.init_array*)) KEEP(*(.ctors*))
    }

    /DISCARD/ : {
        *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*)
        *(.fini_array*) *(.dtors*)
    }
}

ASSERT(boot_entry == 0x1000, "boot_entry must be the first code word at 0x1000")
ASSERT(got_end - got_begin == 40, "the GOT must hold exactly ten words")
ASSERT(stack_top % 8 == 0, "stack_top must be a multiple of 8")
ASSERT(image_end_mark == data_end - 4, "image_end_mark must be the file's last word")
ASSERT(SIZEOF(.constructors) == 0, "a global needs a constructor at run time, and nothing runs one: make its initialiser constexpr (the link map lists the constructors under .constructors)")
