// The boot-image table that the link places at table_offset (boot/image.ld):
// one "KLSZ" entry of six little-endian words, then the end word. Outside
// bootloaders read it; the EFI stub reads the kernel's bss size from it.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct boot_image_table {
    uint32_t table_entry_length;     // 6: the entry's words, this one and the tag included
    uint32_t tag;                    // "KLSZ"
    uint32_t payload_size_offset;    // where the payload size word lies in the image
    uint32_t kernel_bss_size;        // zero-initialised bytes the kernel needs past its image
    uint32_t kernel_text_offset;     // kernel destination above the memory start
    uint32_t decompressor_heap_size; // heap above the boot stack
    uint32_t end;                    // 0
};

static_assert(sizeof(boot_image_table) == 28, "six words of entry and the end word");
static_assert(offsetof(boot_image_table, payload_size_offset) == 8, "KLSZ word 2");
static_assert(offsetof(boot_image_table, kernel_bss_size) == 12, "KLSZ word 3");
static_assert(offsetof(boot_image_table, end) == 24, "the end word follows the entry");
