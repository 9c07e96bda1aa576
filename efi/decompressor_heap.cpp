// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/decompressor_heap.h"

#include "efi/image_extent.h"
#include "efi/system_table.h"

namespace {

// The heap size that the start-up code and the boot-image table state.
constexpr uint32_t kDecompressorHeapSize = 0x10000;

uint32_t page_round_up(uint32_t value)
{
    return (value + (EFI_PAGE_SIZE - 1)) & ~(EFI_PAGE_SIZE - 1);
}

} // namespace

EFI_STATUS reserve_decompressor_heap(heap_reservation *heap)
{
    const uint32_t stack_top = image_stack_top();
    const uint32_t first = page_round_up(stack_top);
    const uint32_t end = page_round_up(stack_top + kDecompressorHeapSize);
    const uint32_t pages = (end - first) / EFI_PAGE_SIZE;

    EFI_PHYSICAL_ADDRESS address = first;
    const EFI_STATUS status = system_table->BootServices->AllocatePages(
        AllocateAddress, EfiLoaderData, pages, &address);
    if (status == EFI_SUCCESS)
        *heap = heap_reservation{first, pages};
    return status;
}

void release_decompressor_heap(const heap_reservation &heap)
{
    system_table->BootServices->FreePages(heap.addr, heap.pages);
}
