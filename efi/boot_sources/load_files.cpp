// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// Loads the files that the load options name after an option text from the
// volume the image came from, back to back into one block of pages that
// grows (by moving) when a file does not fit into its last page.
#include <string.h>

#include "efi/boot_sources/load_files.h"
#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/memory/memory_services.h"
#include "uefi/simple_file_system.h"

namespace {

// The size of the EFI_FILE_INFO buffer: the record and a name of up to
// 256 units.
constexpr UINTN kFileInfoBufferSize = 0x250;

// What the loader holds while it runs.
struct file_block {
    uint32_t addr;
    uint32_t total;
    EFI_FILE_PROTOCOL *volume;
};

uint8_t *bytes_at(uint32_t addr)
{
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(addr));
}

// Pages that size bytes take, as a byte count (0 for 0).
uint64_t page_bytes(uint32_t size)
{
    const uint64_t page_mask = EFI_PAGE_SIZE - 1;
    return (static_cast<uint64_t>(size) + page_mask) & ~page_mask;
}

EFI_STATUS open_boot_volume(EFI_LOADED_IMAGE_PROTOCOL *image, EFI_FILE_PROTOCOL **volume)
{
    EFI_GUID fs_guid = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs_proto;
    EFI_STATUS status = system_table->BootServices->HandleProtocol(
        image->DeviceHandle, &fs_guid, reinterpret_cast<void **>(&fs_proto));
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to handle fs_proto\n");
        return status;
    }
    status = fs_proto->OpenVolume(fs_proto, volume);
    if (status != EFI_SUCCESS)
        log_printf(LOG_ERROR "ERROR: Failed to open volume\n");
    return status;
}

EFI_STATUS file_size_of(EFI_FILE_PROTOCOL *file, uint32_t *size)
{
    alignas(EFI_FILE_INFO) uint8_t info[kFileInfoBufferSize];
    EFI_GUID info_guid = EFI_FILE_INFO_ID;
    UINTN info_size = sizeof info;
    const EFI_STATUS status = file->GetInfo(file, &info_guid, &info_size, info);
    if (status == EFI_SUCCESS)
        *size = static_cast<uint32_t>(reinterpret_cast<const EFI_FILE_INFO *>(info)->FileSize);
    return status;
}

// Makes room for new_total bytes: a new block below the soft limit (or,
// when that memory runs out, the hard limit) that takes over the old
// block's bytes, unless the last page of the block has room already.
EFI_STATUS grow_block(file_block *block, uint32_t new_total, uint32_t soft_limit,
                      uint32_t hard_limit)
{
    if (page_bytes(new_total) <= page_bytes(block->total))
        return EFI_SUCCESS;
    uint32_t addr;
    EFI_STATUS status;
    if (soft_limit < hard_limit) {
        status = alloc_pages_below(new_total, &addr, soft_limit);
        if (status == EFI_OUT_OF_RESOURCES)
            status = alloc_pages_below(new_total, &addr, hard_limit);
    } else {
        status = alloc_pages_below(new_total, &addr, hard_limit);
    }
    if (status != EFI_SUCCESS)
        return status;
    if (block->addr != 0) {
        memcpy(bytes_at(addr), bytes_at(block->addr), block->total);
        free_pages_of(block->total, block->addr);
    }
    block->addr = addr;
    return EFI_SUCCESS;
}

// Reads size bytes into dest. A Read that reports success with no bytes
// (or with more than were asked for) while bytes remain is a failure:
// looping on it would never end, or would write past the block.
EFI_STATUS read_whole(EFI_FILE_PROTOCOL *file, uint8_t *dest, uint32_t size)
{
    while (size != 0) {
        UINTN chunk = size;
        const EFI_STATUS status = file->Read(file, &chunk, dest);
        if (status != EFI_SUCCESS)
            return status;
        if (chunk == 0 || chunk > size)
            return EFI_LOAD_ERROR;
        dest += chunk;
        size -= chunk;
    }
    return EFI_SUCCESS;
}

// A failure while a file is open: close it and the volume, release the
// block as it stands with held bytes.
EFI_STATUS abandon(const file_block &block, EFI_FILE_PROTOCOL *file, uint32_t held,
                   EFI_STATUS status)
{
    if (file != nullptr)
        file->Close(file);
    block.volume->Close(block.volume);
    free_pages_of(held, block.addr);
    return status;
}

// Opens, sizes and reads one named file onto the end of the block.
EFI_STATUS append_file(file_block *block, CHAR16 *name, uint32_t soft_limit, uint32_t hard_limit)
{
    EFI_FILE_PROTOCOL *file;
    EFI_STATUS status = block->volume->Open(block->volume, &file, name, EFI_FILE_MODE_READ, 0);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to open file: %ls\n", name);
        return abandon(*block, nullptr, block->total, status);
    }

    uint32_t size;
    status = file_size_of(file, &size);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to get file info\n");
        return abandon(*block, file, block->total, status);
    }

    // A total that wraps past 4 GiB cannot be held in one block.
    const uint32_t new_total = block->total + size;
    status = new_total < block->total ? EFI_OUT_OF_RESOURCES
                                      : grow_block(block, new_total, soft_limit, hard_limit);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to allocate memory for files\n");
        return abandon(*block, file, block->total, status);
    }

    status = read_whole(file, bytes_at(block->addr) + block->total, size);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to read file\n");
        return abandon(*block, file, new_total, status);
    }
    file->Close(file);
    block->total = new_total;
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS load_files_by_option(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *option,
                                uint32_t option_size, uint32_t soft_limit, uint32_t hard_limit,
                                uint32_t *addr, uint32_t *size)
{
    if (addr == nullptr || size == nullptr)
        return EFI_INVALID_PARAMETER;

    const CHAR16 *options = static_cast<const CHAR16 *>(image->LoadOptions);
    uint32_t options_size = image->LoadOptionsSize;
    adjust_load_options(&options, &options_size);
    // Options without text hold no name, whatever size comes with them.
    const uint32_t units = options == nullptr ? 0 : options_size / 2;

    file_block block{0, 0, nullptr};
    CHAR16 name[kFileNameUnits + 1];
    uint32_t pos = 0;
    while (scan_file_option(options, units, &pos, option, option_size, name)) {
        if (block.volume == nullptr) {
            const EFI_STATUS status = open_boot_volume(image, &block.volume);
            if (status != EFI_SUCCESS)
                return status;
        }
        const EFI_STATUS status = append_file(&block, name, soft_limit, hard_limit);
        if (status != EFI_SUCCESS)
            return status;
    }

    *addr = block.addr;
    *size = block.total;
    if (block.volume != nullptr)
        block.volume->Close(block.volume);
    return EFI_SUCCESS;
}
