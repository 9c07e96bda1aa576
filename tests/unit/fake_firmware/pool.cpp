// AllocatePool and FreePool of the fake firmware, with a list of the blocks
// still allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/unit/fake_firmware/fake_firmware_internal.h"

namespace fake_firmware {
namespace {

std::vector<PoolBlock> blocks;

EFI_STATUS EFIAPI allocate_pool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer)
{
    if (const auto failure = detail::injected_failure("AllocatePool"))
        return *failure;
    if (buffer == nullptr || type >= EfiMaxMemoryType)
        return EFI_INVALID_PARAMETER;
    void *block = std::malloc(size == 0 ? 1 : size);
    std::memset(block, 0xA5, size);
    blocks.push_back(PoolBlock{block, size, type});
    *buffer = block;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI free_pool(VOID *buffer)
{
    if (const auto failure = detail::injected_failure("FreePool"))
        return *failure;
    const auto it = std::find_if(blocks.begin(), blocks.end(),
                                 [buffer](const PoolBlock &b) { return b.address == buffer; });
    if (it == blocks.end()) {
        ADD_FAILURE() << "FreePool of " << buffer << ", which is not an allocated pool block";
        return EFI_INVALID_PARAMETER;
    }
    std::free(it->address);
    blocks.erase(it);
    return EFI_SUCCESS;
}

} // namespace

std::vector<PoolBlock> live_pools()
{
    return blocks;
}

namespace detail {

void reset_pool(EFI_SYSTEM_TABLE &st)
{
    for (const PoolBlock &b : blocks)
        std::free(b.address);
    blocks.clear();
    st.BootServices->AllocatePool = allocate_pool;
    st.BootServices->FreePool = free_pool;
}

} // namespace detail
} // namespace fake_firmware
