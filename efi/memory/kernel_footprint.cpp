// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/memory/kernel_footprint.h"

#include "boot_image_table.h"
#include "payload.h"

// The boot-image table, placed by the link (boot/image.ld).
extern "C" const boot_image_table table_offset;

uint64_t kernel_footprint()
{
    return static_cast<uint64_t>(payload_size_word()) + table_offset.kernel_bss_size;
}
