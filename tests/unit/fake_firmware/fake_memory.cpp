// AllocatePages, FreePages and GetMemoryMap of the fake firmware over a map
// of typed regions.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "tests/unit/fake_firmware/fake_boot_services_internal.h"

namespace fake_firmware {
namespace {

constexpr UINT64 kPage = EFI_PAGE_SIZE;

std::vector<Region> regions;
// Page allocations by start address.
std::map<UINT64, PageRange> allocations;
UINTN desc_size = 48;
unsigned map_changes;
unsigned get_map_calls;
std::function<void(unsigned)> get_map_hook;

UINT64 end_of(UINT64 start, UINT64 pages)
{
    return start + pages * kPage;
}

std::vector<Region> current_map()
{
    std::vector<Region> out;
    for (const Region &r : regions) {
        if (r.type != EfiConventionalMemory) {
            out.push_back(r);
            continue;
        }
        const UINT64 end = end_of(r.start, r.pages);
        UINT64 cursor = r.start;
        for (auto it = allocations.lower_bound(r.start); it != allocations.end() && it->first < end;
             ++it) {
            const PageRange &a = it->second;
            if (cursor < a.start)
                out.push_back(Region{EfiConventionalMemory, cursor, (a.start - cursor) / kPage,
                                     r.attribute});
            out.push_back(Region{a.type, a.start, a.pages, r.attribute});
            cursor = end_of(a.start, a.pages);
        }
        if (cursor < end)
            out.push_back(Region{EfiConventionalMemory, cursor, (end - cursor) / kPage, r.attribute});
    }
    return out;
}

// The highest start for pages in free memory whose last byte is at most
// limit; false when none fits.
bool highest_fit(UINT64 pages, UINT64 limit, UINT64 *start)
{
    bool found = false;
    for (const Region &r : current_map()) {
        if (r.type != EfiConventionalMemory || r.pages < pages)
            continue;
        UINT64 top = end_of(r.start, r.pages);
        if (top - 1 > limit)
            top = (limit + 1) & ~(kPage - 1);
        if (top < r.start + pages * kPage)
            continue;
        const UINT64 candidate = top - pages * kPage;
        if (!found || candidate > *start) {
            *start = candidate;
            found = true;
        }
    }
    return found;
}

bool range_free(UINT64 start, UINT64 pages)
{
    for (const Region &r : current_map()) {
        if (r.type == EfiConventionalMemory && r.start <= start &&
            end_of(start, pages) <= end_of(r.start, r.pages))
            return true;
    }
    return false;
}

EFI_STATUS EFIAPI allocate_pages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                 EFI_PHYSICAL_ADDRESS *memory)
{
    if (const auto failure = detail::injected_failure("AllocatePages"))
        return *failure;
    if (memory == nullptr || pages == 0 || memory_type >= EfiMaxMemoryType)
        return EFI_INVALID_PARAMETER;

    UINT64 start = 0;
    switch (type) {
    case AllocateAnyPages:
        if (!highest_fit(pages, ~0ull, &start))
            return EFI_OUT_OF_RESOURCES;
        break;
    case AllocateMaxAddress:
        if (!highest_fit(pages, *memory, &start))
            return EFI_OUT_OF_RESOURCES;
        break;
    case AllocateAddress:
        start = *memory;
        if (start % kPage != 0)
            return EFI_INVALID_PARAMETER;
        if (!range_free(start, pages))
            return EFI_NOT_FOUND;
        break;
    default:
        return EFI_INVALID_PARAMETER;
    }
    allocations[start] = PageRange{start, pages, memory_type};
    detail::memory_map_changed();
    *memory = start;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI free_pages(EFI_PHYSICAL_ADDRESS memory, UINTN pages)
{
    if (const auto failure = detail::injected_failure("FreePages"))
        return *failure;
    auto it = allocations.upper_bound(memory);
    if (it != allocations.begin())
        --it;
    if (it == allocations.end() || it->first > memory ||
        end_of(memory, pages) > end_of(it->second.start, it->second.pages)) {
        ADD_FAILURE() << "FreePages of " << pages << " pages at 0x" << std::hex << memory
                      << ", which are not allocated pages";
        return EFI_NOT_FOUND;
    }
    const PageRange held = it->second;
    allocations.erase(it);
    if (held.start < memory)
        allocations[held.start] = PageRange{held.start, (memory - held.start) / kPage, held.type};
    const UINT64 end = end_of(memory, pages), held_end = end_of(held.start, held.pages);
    if (end < held_end)
        allocations[end] = PageRange{end, (held_end - end) / kPage, held.type};
    detail::memory_map_changed();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI get_memory_map(UINTN *map_size, EFI_MEMORY_DESCRIPTOR *map, UINTN *map_key,
                                 UINTN *descriptor_size, UINT32 *descriptor_version)
{
    if (const auto failure = detail::injected_failure("GetMemoryMap"))
        return *failure;
    if (get_map_hook)
        get_map_hook(++get_map_calls);
    if (map_size == nullptr)
        return EFI_INVALID_PARAMETER;

    const std::vector<Region> descriptors = current_map();
    const UINTN needed = descriptors.size() * desc_size;
    if (descriptor_size != nullptr)
        *descriptor_size = desc_size;
    if (*map_size < needed) {
        *map_size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    if (map == nullptr || map_key == nullptr || descriptor_size == nullptr ||
        descriptor_version == nullptr)
        return EFI_INVALID_PARAMETER;

    auto *out = reinterpret_cast<uint8_t *>(map);
    for (const Region &r : descriptors) {
        EFI_MEMORY_DESCRIPTOR d{r.type, r.start, 0, r.pages, r.attribute};
        std::memset(out, 0x5a, desc_size);
        std::memcpy(out, &d, std::min<UINTN>(desc_size, sizeof d));
        out += desc_size;
    }
    *map_size = needed;
    *map_key = current_map_key();
    *descriptor_version = 1;
    return EFI_SUCCESS;
}

} // namespace

void set_memory_map(std::vector<Region> new_regions)
{
    regions = std::move(new_regions);
    allocations.clear();
    detail::memory_map_changed();
}

void add_region(const Region &region)
{
    regions.push_back(region);
    detail::memory_map_changed();
}

void set_descriptor_size(UINTN size)
{
    desc_size = size;
}

std::vector<Region> memory_map()
{
    return current_map();
}

UINTN current_map_key()
{
    return map_changes + call_count("AllocatePool") + call_count("FreePool");
}

void on_get_memory_map(std::function<void(unsigned)> hook)
{
    get_map_hook = std::move(hook);
}

std::vector<PageRange> live_pages()
{
    std::vector<PageRange> out;
    for (const auto &entry : allocations)
        out.push_back(entry.second);
    return out;
}

UINT64 live_page_count()
{
    UINT64 pages = 0;
    for (const auto &entry : allocations)
        pages += entry.second.pages;
    return pages;
}

UINT64 backed_memory(UINT64 bytes)
{
    static uint8_t *arena;
    static UINT64 arena_size;
    constexpr UINT64 kAlign = 0x200000;
    if (bytes > arena_size) {
        if (arena != nullptr)
            ADD_FAILURE() << "backed_memory: ask for the largest size first";
        void *p = mmap(nullptr, bytes + kAlign, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            ADD_FAILURE() << "backed_memory: mmap failed";
            return 0;
        }
        arena = reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(p) + kAlign - 1) &
                                            ~(kAlign - 1));
        arena_size = bytes;
    }
    return reinterpret_cast<uintptr_t>(arena);
}

namespace detail {

void memory_map_changed()
{
    ++map_changes;
}

void reset_memory(EFI_SYSTEM_TABLE &st)
{
    regions.clear();
    allocations.clear();
    desc_size = 48;
    map_changes = 0;
    get_map_calls = 0;
    get_map_hook = nullptr;
    st.BootServices->AllocatePages = allocate_pages;
    st.BootServices->FreePages = free_pages;
    st.BootServices->GetMemoryMap = get_memory_map;
}

} // namespace detail
} // namespace fake_firmware
