// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/handover/device_tree.h"

#include <libfdt.h>
#include <string.h>

#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/memory/memory_services.h"
#include "uefi/guids.h"

namespace {

// Total size from the big-endian header word at byte 4.
uint32_t tree_total_size(const void *tree)
{
    return fdt_totalsize(tree);
}

bool set_u64(void *tree, int node, const char *name, uint64_t value)
{
    const fdt64_t cell = cpu_to_fdt64(value);
    return fdt_setprop(tree, node, name, &cell, sizeof cell) == 0;
}

bool set_u32(void *tree, int node, const char *name, uint32_t value)
{
    const fdt32_t cell = cpu_to_fdt32(value);
    return fdt_setprop(tree, node, name, &cell, sizeof cell) == 0;
}

bool open_tree(const void *old_tree, uint32_t old_size, void *new_tree)
{
    if (old_tree != nullptr) {
        if (fdt_check_header(old_tree) != 0) {
            log_printf(LOG_ERROR "ERROR: Device Tree header not valid!\n");
            return false;
        }
        if (old_size != 0 && old_size < tree_total_size(old_tree)) {
            log_printf(LOG_ERROR "ERROR: Truncated device tree! foo!\n");
            return false;
        }
        return fdt_open_into(old_tree, new_tree, kNewTreeSize) == 0;
    }

    if (fdt_create_empty_tree(new_tree, kNewTreeSize) != 0)
        return false;
    const int root = fdt_path_offset(new_tree, "/");
    set_u32(new_tree, root, "#address-cells", 2);
    set_u32(new_tree, root, "#size-cells", 2);
    return true;
}

void delete_memory_reservations(void *tree)
{
    for (int i = fdt_num_mem_rsv(tree) - 1; i >= 0; i--)
        fdt_del_mem_rsv(tree, i);
}

bool fill_chosen(void *tree, const char *cmdline, uint64_t initrd_addr, uint64_t initrd_size)
{
    int chosen = fdt_subnode_offset(tree, 0, "chosen");
    if (chosen < 0)
        chosen = fdt_add_subnode(tree, 0, "chosen");
    if (chosen < 0)
        return false;

    if (cmdline != nullptr && cmdline[0] != '\0' &&
        fdt_setprop(tree, chosen, "bootargs", cmdline, strlen(cmdline) + 1) != 0)
        return false;
    if (initrd_size != 0 && (!set_u64(tree, chosen, "orvex,initrd-start", initrd_addr) ||
                             !set_u64(tree, chosen, "orvex,initrd-end", initrd_addr + initrd_size)))
        return false;
    if (!set_u64(tree, chosen, "orvex,uefi-system-table", reinterpret_cast<uintptr_t>(system_table)))
        return false;

    // Placeholders as wide as their final values, written in place later.
    return set_u64(tree, chosen, "orvex,uefi-mmap-start", ~0ull) &&
           set_u32(tree, chosen, "orvex,uefi-mmap-size", ~0u) &&
           set_u32(tree, chosen, "orvex,uefi-mmap-desc-size", ~0u) &&
           set_u32(tree, chosen, "orvex,uefi-mmap-desc-ver", ~0u);
}

bool patch_u64(void *tree, int node, const char *name, uint64_t value)
{
    const fdt64_t cell = cpu_to_fdt64(value);
    return fdt_setprop_inplace(tree, node, name, &cell, sizeof cell) == 0;
}

bool patch_u32(void *tree, int node, const char *name, uint32_t value)
{
    const fdt32_t cell = cpu_to_fdt32(value);
    return fdt_setprop_inplace(tree, node, name, &cell, sizeof cell) == 0;
}

} // namespace

void *tree_from_config_table(uint32_t *size)
{
    void *tree = find_config_table(EFI_DTB_TABLE_GUID);
    if (tree == nullptr)
        return nullptr;
    if (fdt_check_header(tree) != 0) {
        log_printf(LOG_ERROR "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
        return nullptr;
    }
    *size = tree_total_size(tree);
    return tree;
}

bool rebuild_device_tree(const void *old_tree, uint32_t old_size, void *new_tree,
                         const char *cmdline, uint64_t initrd_addr, uint64_t initrd_size)
{
    if (!open_tree(old_tree, old_size, new_tree))
        return false;
    delete_memory_reservations(new_tree);
    if (!fill_chosen(new_tree, cmdline, initrd_addr, initrd_size))
        return false;
    fdt_pack(new_tree);
    return true;
}

EFI_STATUS patch_memmap_properties(void *tree, const EFI_MEMORY_DESCRIPTOR *map, UINTN map_size,
                                   UINTN desc_size, UINT32 desc_ver)
{
    const int chosen = fdt_path_offset(tree, "/chosen");
    if (chosen < 0)
        return EFI_LOAD_ERROR;
    const bool written =
        patch_u64(tree, chosen, "orvex,uefi-mmap-start", reinterpret_cast<uintptr_t>(map)) &&
        patch_u32(tree, chosen, "orvex,uefi-mmap-size", map_size) &&
        patch_u32(tree, chosen, "orvex,uefi-mmap-desc-size", desc_size) &&
        patch_u32(tree, chosen, "orvex,uefi-mmap-desc-ver", desc_ver);
    return written ? EFI_SUCCESS : EFI_LOAD_ERROR;
}
