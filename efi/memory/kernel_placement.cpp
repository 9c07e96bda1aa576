// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/memory/kernel_placement.h"

#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/memory/kernel_footprint.h"
#include "efi/memory/memory_services.h"
#include "image_layout.h"

namespace {

constexpr uint32_t kKeptSize = KERNEL_REGION_KEPT_SIZE;     // kept at least
constexpr uint32_t kBaseAlign = 0x200000;                   // kernel base granule
constexpr uint32_t kKeptOffset = KERNEL_REGION_KEPT_OFFSET; // kept region above the base
constexpr uint32_t kTextOffset = KERNEL_TEXT_OFFSET;        // kernel destination above the base

// The kept region: 32 MiB, or more when the kernel and its bss reach past
// that from the destination. The block searched for adds one base granule,
// which holds the kept region wherever the base rounding puts it: 34 MiB
// for the 32 MiB region.
uint64_t kept_size_for(uint64_t footprint)
{
    const uint64_t needed = (kTextOffset - kKeptOffset) + footprint;
    if (needed <= kKeptSize)
        return kKeptSize;
    return (needed + EFI_PAGE_SIZE - 1) & ~static_cast<uint64_t>(EFI_PAGE_SIZE - 1);
}

// No room for the kept region: a larger kernel's message names what it needs.
void report_no_region(uint64_t kept_size, uint64_t footprint)
{
    if (kept_size == kKeptSize)
        log_printf(LOG_ERROR "ERROR: Unable to allocate memory for uncompressed kernel.\n");
    else
        log_printf(LOG_ERROR "ERROR: Unable to allocate memory for uncompressed kernel and its bss "
                             "(0x%llx bytes).\n",
                   footprint);
}

} // namespace

EFI_STATUS reserve_kernel_region(uint32_t *image_addr, uint32_t *reserve_addr,
                                 uint32_t *reserve_size)
{
    const uint64_t footprint = kernel_footprint();
    const uint64_t kept_size = kept_size_for(footprint);
    const uint64_t block_size = kept_size + kBaseAlign;
    if (block_size > UINT32_MAX) {
        report_no_region(kept_size, footprint);
        return EFI_OUT_OF_RESOURCES;
    }

    uint32_t a;
    const EFI_STATUS status =
        allocate_lowest_above(static_cast<uint32_t>(block_size), EFI_PAGE_SIZE, &a, 0);
    if (status != EFI_SUCCESS) {
        report_no_region(kept_size, footprint);
        return status;
    }

    const uint32_t offset = a & (kBaseAlign - 1);
    uint32_t kernel_base;
    if (offset <= kKeptOffset) {
        kernel_base = a - offset;
    } else {
        kernel_base = ((a - 1) | (kBaseAlign - 1)) + 1;
        log_printf(LOG_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n", a,
                   kernel_base);
    }

    const uint32_t kept = kernel_base + kKeptOffset;
    const auto kept_end = kept + static_cast<uint32_t>(kept_size);
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    if (kept > a)
        bs->FreePages(a, (kept - a) / EFI_PAGE_SIZE);
    bs->FreePages(kept_end, ((a + static_cast<uint32_t>(block_size)) - kept_end) / EFI_PAGE_SIZE);

    *reserve_addr = kept;
    *reserve_size = static_cast<uint32_t>(kept_size);
    *image_addr = kernel_base + kTextOffset;
    log_printf(LOG_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n", *image_addr,
               *reserve_addr);
    return EFI_SUCCESS;
}
