// The probe kernel of the firmware-road TPM and PCI tests. It reports:
// - the boot image's TPM event-log table (found through the system table
//   that "/chosen" names) and the firmware's final-events table, each
//   written whole to a host file for the host to judge;
// - the command word of every PCI-to-PCI bridge on bus 0, read through
//   the ECAM configuration space that the device tree describes, and of
//   the functions on each bridge's secondary bus.
// It exits QEMU with status 0 once everything is reported and it was
// entered with r0 = 0, 1 otherwise.
#include "kernel_tables.h"
#include "tests/kernel/entry_report.h"
#include "tests/kernel/report.h"
#include "tests/kernel/semihosting.h"
#include "tests/system/firmware_kernel/byte_order.h"
#include "tests/system/firmware_kernel/firmware_tables.h"
#include "tests/system/firmware_kernel/tree_lookup.h"
#include "uefi/tcg2.h"

namespace {

constexpr uint32_t kLargestDump = 1u << 20;

// Length of the TCG_PCR_EVENT2 at event, its digests sized by the Spec ID
// list that follows the crypto-agile log's first entry; 0 when unknown.
uint32_t event2_length(const uint8_t *event, const uint8_t *spec_id_entry)
{
    const uint32_t algorithms = le32(spec_id_entry + 56);
    const uint32_t count = le32(event + 8);
    uint32_t length = 12;
    for (uint32_t i = 0; i < count; i++) {
        const uint16_t id = le16(event + length);
        uint32_t size = 0;
        for (uint32_t a = 0; a < algorithms && size == 0; a++) {
            if (le16(spec_id_entry + 60 + 4 * a) == id)
                size = le16(spec_id_entry + 62 + 4 * a);
        }
        if (size == 0)
            return 0;
        length += 2 + size;
    }
    return length + 4 + le32(event + length);
}

bool dump(const char *key, const char *file, const void *data, uint32_t size)
{
    report_hex(key, reinterpret_cast<uint32_t>(data));
    if (size > kLargestDump || !semihost_write_file(file, data, size)) {
        report_text(file, "not written");
        return false;
    }
    report_text(file, "written");
    return true;
}

const uint8_t *table_of(const boot_tables &tables, const EFI_GUID &guid)
{
    return reinterpret_cast<const uint8_t *>(find_configuration_table(tables, guid));
}

bool report_tpm_tables(const boot_tables &tables)
{
    const auto *log_table =
        reinterpret_cast<const tpm_event_log_table *>(table_of(tables, ORVEX_EFI_TPM_LOG_TABLE_GUID));
    const uint8_t *final_table = table_of(tables, EFI_TCG2_FINAL_EVENTS_TABLE_GUID);
    bool sound = true;
    if (log_table == nullptr)
        report_text("tpm_log_table", "none");
    else
        sound = dump("tpm_log_table", "tpm-log-table.bin", log_table,
                     sizeof *log_table + log_table->size);

    if (final_table == nullptr) {
        report_text("final_events_table", "none");
        return sound;
    }
    // The final events are walked with the Spec ID list of the copied log.
    uint32_t size = 16;
    if (log_table != nullptr && log_table->version == 2) {
        const uint32_t events = le32(final_table + 8);
        for (uint32_t i = 0; i < events; i++) {
            const uint32_t length = event2_length(final_table + size, log_table->log);
            if (length == 0 || length > kLargestDump) {
                report_text("final_events_walk", "stopped at an unknown event");
                break;
            }
            size += length;
        }
    }
    return dump("final_events_table", "final-events-table.bin", final_table, size) && sound;
}

// ECAM: 4 KiB of configuration space per function, 32 devices of 8
// functions per bus.
uint32_t config_word(uint64_t ecam, uint32_t bus, uint32_t device, uint32_t offset)
{
    const uint32_t address = static_cast<uint32_t>(ecam) + (bus << 20 | device << 15) + offset;
    return *reinterpret_cast<const volatile uint32_t *>(address);
}

char hex_digit(uint32_t value)
{
    return "0123456789abcdef"[value & 0xf];
}

// "pci_BB_DD_command" for bus BB, device DD.
void report_command(uint64_t ecam, uint32_t bus, uint32_t device)
{
    char key[] = "pci_00_00_command";
    key[4] = hex_digit(bus >> 4);
    key[5] = hex_digit(bus);
    key[7] = hex_digit(device >> 4);
    key[8] = hex_digit(device);
    report_hex(key, config_word(ecam, bus, device, 0x04) & 0xffff);
}

bool report_pci_bridges(const void *tree)
{
    tree_property reg;
    if (!property_of_compatible(tree, "pci-host-ecam-generic", "reg", &reg) || reg.length < 8) {
        report_text("ecam", "none");
        return false;
    }
    const uint64_t ecam = tree_cells(reg.value, reg.length >= 16 ? 2 : 1);
    report_hex64("ecam", ecam);
    if (ecam >> 32) {
        report_text("ecam", "above 4 GiB");
        return false;
    }
    for (uint32_t device = 0; device < 32; device++) {
        if ((config_word(ecam, 0, device, 0x00) & 0xffff) == 0xffff)
            continue;
        if (config_word(ecam, 0, device, 0x08) >> 16 != 0x0604)
            continue;
        report_hex("pci_bridge", device);
        report_command(ecam, 0, device);
        const uint32_t secondary = (config_word(ecam, 0, device, 0x18) >> 8) & 0xff;
        report_hex("pci_bridge_secondary_bus", secondary);
        for (uint32_t behind = 0; secondary != 0 && behind < 32; behind++) {
            if ((config_word(ecam, secondary, behind, 0x00) & 0xffff) != 0xffff)
                report_command(ecam, secondary, behind);
        }
    }
    return true;
}

}  // namespace

void kernel_main(const entry_state *state)
{
    report_entry(state);
    const void *tree = reinterpret_cast<const void *>(state->r2);

    bool sound = state->r0 == 0;
    boot_tables tables;
    if (read_boot_tables(state->r2, &tables) && tables.system_table != 0) {
        report_hex("system_table", tables.system_table);
        sound = report_tpm_tables(tables) && sound;
    } else {
        report_text("system_table", "none");
        sound = false;
    }
    sound = report_pci_bridges(tree) && sound;

    report_verdict(sound);
}
