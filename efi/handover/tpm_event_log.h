// The TPM event log handed to the kernel as a configuration table: a copy
// of the firmware's log, made while boot services still run.
#pragma once

#include <stdint.h>

#include "kernel_tables.h"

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
