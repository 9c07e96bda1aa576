// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// The initial RAM disk from the Load File 2 provider on the initrd media
// device path: size query, pages below the limit, load.
#include "efi/boot_sources/initrd.h"

#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/memory/memory_services.h"
#include "uefi/load_file2.h"

const initrd_device_path initrd_media_path = {
    {{MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
     ORVEX_EFI_INITRD_MEDIA_GUID},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}},
};

namespace {

// EFI_NOT_FOUND from the path search or the page allocation means that
// there is no initial RAM disk to load.
EFI_STATUS none_or_failure(EFI_STATUS status, uint32_t *addr, uint32_t *size)
{
    if (status != EFI_NOT_FOUND)
        return status;
    *addr = 0;
    *size = 0;
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS load_initrd_from_media_path(EFI_LOADED_IMAGE_PROTOCOL *, uint32_t *addr,
                                       uint32_t *size, uint32_t, uint32_t hard_limit)
{
    if (addr == nullptr || size == nullptr)
        return EFI_INVALID_PARAMETER;

    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_GUID load_file2_guid = EFI_LOAD_FILE2_PROTOCOL_GUID;
    // The firmware advances the pointer, never writes the path.
    auto *path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(&initrd_media_path.vendor.Header);
    EFI_HANDLE handle;
    EFI_STATUS status = bs->LocateDevicePath(&load_file2_guid, &path, &handle);
    if (status != EFI_SUCCESS)
        return none_or_failure(status, addr, size);
    EFI_LOAD_FILE2_PROTOCOL *provider;
    status = bs->HandleProtocol(handle, &load_file2_guid, reinterpret_cast<void **>(&provider));
    if (status != EFI_SUCCESS)
        return none_or_failure(status, addr, size);

    UINTN announced = 0;
    if (provider->LoadFile(provider, path, false, &announced, nullptr) != EFI_BUFFER_TOO_SMALL)
        return EFI_LOAD_ERROR;

    uint32_t base;
    status = alloc_pages_below(announced, &base, hard_limit);
    if (status != EFI_SUCCESS)
        return none_or_failure(status, addr, size);

    // A provider that claims more than it announced would leave the kernel
    // a disk that runs past its pages.
    UINTN loaded = announced;
    void *buffer = reinterpret_cast<void *>(static_cast<uintptr_t>(base));
    if (provider->LoadFile(provider, path, false, &loaded, buffer) != EFI_SUCCESS ||
        loaded > announced) {
        free_pages_of(announced, base);
        return EFI_LOAD_ERROR;
    }

    // A short load keeps only the pages it filled.
    const uint64_t page_mask = EFI_PAGE_SIZE - 1;
    const uint64_t kept = (static_cast<uint64_t>(loaded) + page_mask) & ~page_mask;
    const uint64_t held = (static_cast<uint64_t>(announced) + page_mask) & ~page_mask;
    if (kept < held)
        free_pages_of(static_cast<uint32_t>(held - kept), base + static_cast<uint32_t>(kept));

    *addr = base;
    *size = loaded;
    log_printf(LOG_INFO "Loaded initrd from ORVEX_EFI_INITRD_MEDIA_GUID device path\n");
    return EFI_SUCCESS;
}
