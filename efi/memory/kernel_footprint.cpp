// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/memory/kernel_footprint.h"

#include "boot_image_table.h"

// Link-time symbols (boot/image.ld): the boot-image table, and the end of
// the payload, whose last four bytes are the payload size word.
extern "C" const boot_image_table table_offset;
extern "C" const uint8_t payload_end[];

uint64_t kernel_footprint()
{
    // The size word lies unaligned after the XZ stream: bytes only.
    const uint8_t *word = payload_end - 4;
    const uint32_t kernel_size =
        word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
    return static_cast<uint64_t>(kernel_size) + table_offset.kernel_bss_size;
}
