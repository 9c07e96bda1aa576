// The EFI test kernel: the test kernel's report (registers, image check,
// the tree at r2 in a host file), plus what the EFI stub left for the
// kernel through "/chosen": the final memory map and, through the system
// table, the CPU-state record and the memory-reservation list, each
// written to a host file. Pointers that SetVirtualAddressMap made virtual
// are translated through the final map's runtime descriptors.
#include "kernel_tables.h"
#include "tests/kernel/boot_info.h"
#include "tests/kernel/entry_report.h"
#include "tests/kernel/handover_control.h"
#include "tests/kernel/image_check.h"
#include "tests/kernel/report.h"
#include "tests/kernel/semihosting.h"
#include "tests/system/firmware_kernel/firmware_tables.h"

namespace {

// Reports where the configuration table under guid lies (0: nowhere) and
// writes size bytes of it to a host file.
bool write_table(const boot_tables &chosen, const EFI_GUID &guid, uint32_t size, const char *key,
                 const char *file)
{
    const uint32_t table = find_configuration_table(chosen, guid);
    report_hex(key, table);
    return table == 0 || semihost_write_file(file, reinterpret_cast<const void *>(table), size);
}

// Host files: the final map and the tables that the stub installed for the
// kernel.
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
    return semihost_write_file("uefi-memmap.bin", map, chosen.mmap_size) &&
           write_table(chosen, ORVEX_EFI_CPU_STATE_TABLE_GUID, sizeof(cpu_state_record),
                       "cpu_state_table", "cpu-state.bin") &&
           write_table(chosen, ORVEX_EFI_MEM_RESERVE_LIST_GUID, sizeof(mem_reserve_list_header),
                       "mem_reserve_list", "mem-reserve-list.bin");
}

} // namespace

void kernel_main(const entry_state *state)
{
    report_entry(state);
    bool sound = report_handover_control(state);
    sound = image_is_intact() && sound;
    const bool tree = is_device_tree(state->r2);
    sound = tree && report_device_tree(state->r2) && sound;
    sound = tree && report_uefi(state->r2) && sound;
    report_verdict(sound);
}
