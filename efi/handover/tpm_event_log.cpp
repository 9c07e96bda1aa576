// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/handover/tpm_event_log.h"

#include <string.h>

#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/memory/memory_services.h"
#include "uefi/tcg2.h"
#include "uefi/tcg_event_log.h"

namespace {

// Log entries lie at any alignment, and the MMU may be off: bytes only.
uint16_t read_u16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t read_u32(const uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Firmware memory is identity-mapped while boot services run; pointers
// are the low 32 bits of an address.
const uint8_t *address_of(EFI_PHYSICAL_ADDRESS address)
{
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address));
}

// The crypto-agile log's first entry: a TCG_PCR_EVENT for PCR 0 of type
// EV_NO_ACTION with a zero digest, whose event data is the Spec ID event.
bool is_spec_id_entry(const uint8_t *first)
{
    if (read_u32(first + __builtin_offsetof(TCG_PCR_EVENT, PCRIndex)) != 0 ||
        read_u32(first + __builtin_offsetof(TCG_PCR_EVENT, EventType)) != EV_NO_ACTION)
        return false;
    const uint8_t *digest = first + __builtin_offsetof(TCG_PCR_EVENT, Digest);
    for (uint32_t i = 0; i < SHA1_DIGEST_SIZE; i++) {
        if (digest[i] != 0)
            return false;
    }
    return memcmp(first + sizeof(TCG_PCR_EVENT), TCG_SPEC_ID_SIGNATURE,
                  sizeof TCG_SPEC_ID_SIGNATURE) == 0;
}

// The digest size that the Spec ID list gives for algorithm, or -1 when
// the list has no such algorithm.
int32_t spec_id_digest_size(const uint8_t *spec_id, uint32_t algorithms, uint16_t algorithm)
{
    const uint8_t *pair = spec_id + sizeof(TCG_EfiSpecIDEventStruct);
    for (uint32_t i = 0; i < algorithms; i++, pair += sizeof(TCG_EfiSpecIdEventAlgorithmSize)) {
        if (read_u16(pair + __builtin_offsetof(TCG_EfiSpecIdEventAlgorithmSize, algorithmId)) ==
            algorithm)
            return read_u16(pair + __builtin_offsetof(TCG_EfiSpecIdEventAlgorithmSize, digestSize));
    }
    return -1;
}

// Bytes of the first NumberOfEvents events that the final-events table
// holds, up to the first one that cannot be sized: every later event would
// be sized at that same place. The count is the low 32 bits, signed; from
// 0 down it counts no event.
uint32_t final_events_bytes(const uint8_t *first)
{
    const auto *table = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE *>(
        find_config_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
    if (table == nullptr || table->NumberOfEvents == 0)
        return 0;
    const uint8_t *events = reinterpret_cast<const uint8_t *>(table) + sizeof *table;
    const auto count = static_cast<int32_t>(table->NumberOfEvents);
    uint32_t offset = 0;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t size = crypto_agile_event_size(events + offset, first);
        if (size == 0)
            break;
        offset += size;
    }
    return offset;
}

// Bytes from the log's first byte to the end of its last entry, 0 when it
// holds none. The size comes from firmware data: false when it cannot be
// right, for a last entry below the log's start or a table block larger
// than 32 bits can express, either of which would copy past the block.
bool copyable_log_size(EFI_PHYSICAL_ADDRESS location, EFI_PHYSICAL_ADDRESS last_entry,
                       uint8_t version, uint32_t *size)
{
    *size = 0;
    if (last_entry == 0)
        return true;
    const auto start = static_cast<uint32_t>(location);
    const auto last = static_cast<uint32_t>(last_entry);
    if (last < start)
        return false;
    const uint8_t *entry = address_of(last);
    const uint64_t last_size =
        version == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2
            ? crypto_agile_event_size(entry, address_of(start))
            : sizeof(TCG_PCR_EVENT) +
                  static_cast<uint64_t>(read_u32(entry + __builtin_offsetof(TCG_PCR_EVENT, EventSize)));
    const uint64_t total = (last - start) + last_size;
    if (total > UINT32_MAX - sizeof(tpm_event_log_table))
        return false;
    *size = static_cast<uint32_t>(total);
    return true;
}

} // namespace

uint32_t crypto_agile_event_size(const uint8_t *entry, const uint8_t *first)
{
    if (!is_spec_id_entry(first))
        return 0;
    const uint8_t *spec_id = first + sizeof(TCG_PCR_EVENT);
    const uint32_t algorithms =
        read_u32(spec_id + __builtin_offsetof(TCG_EfiSpecIDEventStruct, numberOfAlgorithms));
    const uint32_t count = read_u32(entry + __builtin_offsetof(TCG_PCR_EVENT2, DigestCount));
    if (algorithms == 0 || count != algorithms)
        return 0;

    // Summed in 64 bits: an entry longer than 32 bits can express is no
    // entry that this address space holds.
    uint64_t length = sizeof(TCG_PCR_EVENT2);
    for (uint32_t i = 0; i < count; i++) {
        const int32_t digest_size = spec_id_digest_size(spec_id, algorithms, read_u16(entry + length));
        if (digest_size < 0)
            return 0;
        length += sizeof(uint16_t) + static_cast<uint32_t>(digest_size);
        if (length > UINT32_MAX)
            return 0;
    }
    const uint32_t event_size = read_u32(entry + length);
    length += sizeof(uint32_t) + static_cast<uint64_t>(event_size);
    const uint32_t event_type = read_u32(entry + __builtin_offsetof(TCG_PCR_EVENT2, EventType));
    if ((event_type == 0 && event_size == 0) || length > UINT32_MAX)
        return 0;
    return static_cast<uint32_t>(length);
}

void publish_tpm_event_log()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;

    EFI_GUID tcg2_guid = EFI_TCG2_PROTOCOL_GUID;
    EFI_TCG2_PROTOCOL *tcg2;
    if (bs->LocateProtocol(&tcg2_guid, nullptr, reinterpret_cast<VOID **>(&tcg2)) != EFI_SUCCESS)
        return;

    EFI_PHYSICAL_ADDRESS location = 0, last_entry = 0;
    BOOLEAN truncated;
    uint8_t version = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;
    EFI_STATUS status = tcg2->GetEventLog(tcg2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, &location,
                                          &last_entry, &truncated);
    if (status != EFI_SUCCESS || location == 0) {
        version = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;
        status = tcg2->GetEventLog(tcg2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, &location, &last_entry,
                                   &truncated);
        if (status != EFI_SUCCESS || location == 0)
            return;
    }

    const uint8_t *log = address_of(location);
    uint32_t log_size;
    if (!copyable_log_size(location, last_entry, version, &log_size)) {
        log_printf(LOG_ERROR "ERROR: Event log size out of range, ignoring the log\n");
        return;
    }
    const uint32_t block_size = sizeof(tpm_event_log_table) + log_size;

    tpm_event_log_table *table;
    if (bs->AllocatePool(EfiACPIReclaimMemory, block_size, reinterpret_cast<VOID **>(&table)) !=
        EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Unable to allocate memory for event log\n");
        return;
    }

    const uint32_t final_size = version == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 ? final_events_bytes(log) : 0;

    memset(table, 0, block_size);
    table->size = log_size;
    table->final_events_size = final_size;
    table->version = version;
    memcpy(table->log, log, log_size);

    if (bs->InstallConfigurationTable(&ORVEX_EFI_TPM_LOG_TABLE_GUID, table) != EFI_SUCCESS)
        bs->FreePool(table);
}
