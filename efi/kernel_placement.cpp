// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/kernel_placement.h"

#include "efi/log_printf.h"
#include "efi/memory_services.h"
#include "efi/system_table.h"

namespace {

constexpr uint32_t kBlockSize = 0x2200000;      // 34 MiB searched for
constexpr uint32_t kKeptSize = 0x2000000;       // 32 MiB kept for the kernel
constexpr uint32_t kBaseAlign = 0x200000;       // kernel base granule
constexpr uint32_t kKeptOffset = 0x3000;        // kept region above the base
constexpr uint32_t kTextOffset = 0x8000;        // kernel destination above the base

} // namespace

EFI_STATUS reserve_kernel_region(uint32_t *image_addr, uint32_t *reserve_addr,
                                 uint32_t *reserve_size)
{
    uint32_t a;
    const EFI_STATUS status = allocate_lowest_above(kBlockSize, EFI_PAGE_SIZE, &a, 0);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Unable to allocate memory for uncompressed kernel.\n");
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
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    if (kept > a)
        bs->FreePages(a, (kept - a) / EFI_PAGE_SIZE);
    bs->FreePages(kept + kKeptSize, ((a + kBlockSize) - (kept + kKeptSize)) / EFI_PAGE_SIZE);

    *reserve_addr = kept;
    *reserve_size = kKeptSize;
    *image_addr = kernel_base + kTextOffset;
    log_printf(LOG_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n", *image_addr,
               *reserve_addr);
    return EFI_SUCCESS;
}
