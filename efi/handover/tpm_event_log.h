// The TPM event log handed to the kernel as a configuration table: a copy
// of the firmware's log, made while boot services still run.
#pragma once

#include <stdint.h>

#include "uefi/types.h"

constexpr EFI_GUID ORVEX_EFI_TPM_LOG_TABLE_GUID = {
    0xb7799cb0, 0xeca2, 0x4943, {0x96, 0x67, 0x1f, 0xae, 0x07, 0xb7, 0x47, 0xfa}};

// One EfiACPIReclaimMemory pool block of sizeof(tpm_event_log_table) +
// size bytes: the log starts right after version, and the block ends in
// three zero bytes.
struct tpm_event_log_table {
    uint32_t size;              // bytes of log
    uint32_t final_events_size; // bytes of the final-events table's events at copy time
    uint8_t version;            // 1: TCG 1.2 format, 2: crypto-agile format
    uint8_t log[];
};

static_assert(sizeof(tpm_event_log_table) == 12);
static_assert(__builtin_offsetof(tpm_event_log_table, final_events_size) == 4);
static_assert(__builtin_offsetof(tpm_event_log_table, version) == 8);
static_assert(__builtin_offsetof(tpm_event_log_table, log) == 9);

// Copies the firmware's event log into a tpm_event_log_table, preferring
// the crypto-agile format. Without a TPM, or on any failure, nothing is
// installed; it never stops the boot.
void publish_tpm_event_log();

// Length in bytes of the TCG_PCR_EVENT2 at entry, sized with the digest
// list of the Spec ID entry at first; 0 when first is no Spec ID entry,
// when the entry's digests do not match that list, for an entry whose
// EventType and EventSize are both 0, and when the length would not fit in
// 32 bits.
uint32_t crypto_agile_event_size(const uint8_t *entry, const uint8_t *first);
