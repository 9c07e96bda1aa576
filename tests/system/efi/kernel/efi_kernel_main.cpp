// The EFI test kernel: the test kernel's report (registers, image check,
// the tree at r2 in a host file), plus what the EFI stub left for the
// kernel through "/chosen": the final memory map and, through the system
// table, the configuration tables, each written to a host file. Pointers
// that SetVirtualAddressMap made virtual are translated through the final
// map's runtime descriptors.
#include "arm/cpu_bits.h"
#include "tests/kernel/boot_info.h"
#include "tests/kernel/cpu_registers.h"
#include "tests/kernel/entry_report.h"
#include "tests/kernel/image_check.h"
#include "tests/kernel/report.h"
#include "tests/kernel/semihosting.h"
#include "tests/system/firmware_kernel/byte_order.h"
#include "tests/system/firmware_kernel/firmware_tables.h"

namespace {

// Host files: the final map, the system table, its configuration-table
// array and the first 16 bytes of every table.
bool report_uefi(uint32_t tree)
{
    boot_tables chosen;
    if (!read_boot_tables(tree, &chosen) || chosen.mmap_start == 0 || chosen.system_table == 0) {
        report_text("uefi", "no memory map or system table in /chosen");
        return false;
    }
    report_hex("uefi_memmap", chosen.mmap_start);
    report_hex("uefi_system_table", chosen.system_table);
    const uint8_t *map = reinterpret_cast<const uint8_t *>(chosen.mmap_start);
    const uint8_t *st = reinterpret_cast<const uint8_t *>(chosen.system_table);
    if (!semihost_write_file("uefi-memmap.bin", map, chosen.mmap_size) ||
        !semihost_write_file("uefi-system-table.bin", st, 72))
        return false;

    const uint32_t count = le32(st + 64);
    const uint32_t tables_virtual = le32(st + 68);
    const uint32_t tables = physical_address(chosen, tables_virtual);
    report_hex("uefi_table_count", count);
    report_hex("uefi_tables_virtual", tables_virtual);
    report_hex("uefi_tables", tables);
    if (count > 64)
        return false;
    const uint8_t *entries = reinterpret_cast<const uint8_t *>(tables);
    if (!semihost_write_file("uefi-config-tables.bin", entries, count * 20))
        return false;
    uint8_t heads[64 * 16];
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *table = reinterpret_cast<const uint8_t *>(le32(entries + i * 20 + 16));
        for (int b = 0; b < 16; b++)
            heads[i * 16 + b] = table[b];
    }
    return semihost_write_file("uefi-table-heads.bin", heads, count * 16);
}

} // namespace

void kernel_main(const entry_state *state)
{
    report_entry(state);
    const uint32_t sctlr = read_sctlr();
    report_hex("sctlr", sctlr);
    uint32_t control = sctlr;
    if ((state->cpsr & MODE_MASK) == MODE_HYP) {
        control = read_hsctlr();
        report_hex("hsctlr", control);
        report_hex("hvbar", read_hvbar());
    }

    // HSCTLR has the MMU and data-cache bits where SCTLR has them.
    bool sound = state->r0 == 0 && (control & (SCTLR_M | SCTLR_C)) == 0;
    sound = image_is_intact() && sound;
    const bool tree = is_device_tree(state->r2);
    sound = tree && report_device_tree(state->r2) && sound;
    sound = tree && report_uefi(state->r2) && sound;
    report_text("verdict", sound ? "sound" : "unsound");
    semihost_exit(sound ? 0 : 1);
}
