// The memory-start choice: confirms the start-up code's proposed memory start
// or corrects it from the RAM regions of the bootloader's device tree.
//
// Runs on the boot stack before the GOT fix-up and before the bss is zeroed,
// with the caches and the MMU off: no globals, no GOT (hidden visibility, proved
// by the build's relocation check), texts reached PC-relatively, and every cell
// read byte by byte, since property values need not be word aligned.
#include "memory_start.h"

#include <libfdt.h>
#include <string.h>

namespace {

constexpr uint32_t kNoRegion = 0xffffffff;
constexpr uint32_t kMemoryStartAlign = 0x200000;

uint32_t read_cell(const uint8_t *cell)
{
    return fdt32_ld(reinterpret_cast<const fdt32_t *>(cell));
}

// Only a value that ends within its length is compared as a string, so that
// the comparison never runs past the property.
bool is_memory_node(const void *tree, int node)
{
    int length;
    const char *type = static_cast<const char *>(fdt_getprop(tree, node, "device_type", &length));
    if (type == nullptr || memchr(type, '\0', length) == nullptr)
        return false;
    return strcmp(type, "memory") == 0;
}

// Takes the whole entries of a region list in order: true as soon as one
// contains proposed; otherwise lowers lowest to each base it sees. Entries of
// size 0 and, with two address cells, entries above 4 GiB are skipped.
bool regions_hold(const uint8_t *entry, int length, uint32_t ac, uint32_t sc,
                  uint32_t proposed, uint32_t &lowest)
{
    const int entry_size = static_cast<int>((ac + sc) * 4);
    for (; length >= entry_size; entry += entry_size, length -= entry_size) {
        const uint8_t *size_cells = entry + ac * 4;
        uint64_t size = read_cell(size_cells);
        if (sc == 2)
            size = size << 32 | read_cell(size_cells + 4);
        if (size == 0)
            continue;
        if (ac == 2 && read_cell(entry) != 0)
            continue;
        const uint32_t base = read_cell(entry + (ac - 1) * 4);
        if (base <= proposed && proposed < uint64_t{base} + size)
            return true;
        if (base < lowest)
            lowest = base;
    }
    return false;
}

}  // namespace

extern "C" {

uint32_t read_root_cells(const void *tree, const char *name)
{
    const int root = fdt_path_offset(tree, "/");
    if (root < 0)
        return 1;
    int length;
    const void *value = fdt_getprop(tree, root, name, &length);
    if (value == nullptr || length <= 3)
        return 1;
    return read_cell(static_cast<const uint8_t *>(value));
}

uint32_t choose_memory_start(uint32_t proposed, const void *tree)
{
    if (tree == nullptr)
        return proposed;
    // A tag list, or anything else that is not a device tree, stops here.
    if (fdt_magic(tree) != FDT_MAGIC)
        return proposed;
    // libfdt refuses a tree that is not 8-byte aligned, yet its node walk would
    // still load words from it, which faults with the MMU off.
    if (reinterpret_cast<uintptr_t>(tree) % 8 != 0)
        return proposed;

    const uint32_t ac = read_root_cells(tree, "#address-cells");
    const uint32_t sc = read_root_cells(tree, "#size-cells");
    // A count of 0 leaves no cell for the base or the size: the tree cannot
    // tell, so the proposal stands, as it does for counts above 2.
    if (ac == 0 || sc == 0 || ac > 2 || sc > 2)
        return proposed;

    uint32_t lowest = kNoRegion;
    for (int node = fdt_next_node(tree, -1, nullptr); node >= 0;
         node = fdt_next_node(tree, node, nullptr)) {
        if (!is_memory_node(tree, node))
            continue;
        int length;
        const void *regions = fdt_getprop(tree, node, "orvex,usable-memory", &length);
        if (regions == nullptr)
            regions = fdt_getprop(tree, node, "reg", &length);
        if (regions == nullptr)
            continue;
        if (regions_hold(static_cast<const uint8_t *>(regions), length, ac, sc, proposed, lowest))
            return proposed;
    }

    if (lowest == kNoRegion)
        return proposed;
    // Rounded up in 32 bits: a base on a 2 MiB boundary, 0 included, stays.
    // A base above the last 2 MiB boundary would round past the top of the
    // address space to 0: the tree cannot tell, so the proposal stands.
    const uint32_t rounded = ((lowest - 1) | (kMemoryStartAlign - 1)) + 1;
    if (rounded < lowest)
        return proposed;
    return rounded;
}

}
