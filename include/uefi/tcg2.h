// EFI_TCG2_PROTOCOL: the firmware's interface to a TPM 2.0, of which the
// EFI stub uses GetEventLog, and the final-events table that the firmware
// publishes once a caller has fetched the log.
#pragma once

#include "uefi/status.h"
#include "uefi/types.h"

constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID = {
    0x607f766c, 0x7455, 0x42be, {0x93, 0x0b, 0xe4, 0xd7, 0x6d, 0xb2, 0x72, 0x0f}};
constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID = {
    0x1e2ed096, 0x30e2, 0x4254, {0xbd, 0x89, 0x86, 0x3b, 0xbe, 0xf8, 0x23, 0x25}};

typedef UINT32 EFI_TCG2_EVENT_LOG_FORMAT;
constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1;
constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2;

struct EFI_TCG2_PROTOCOL;

// Location is the log's first byte, LastEntry the start of its last entry
// (0 for an empty log).
typedef EFI_STATUS(EFIAPI *EFI_TCG2_GET_EVENT_LOG)(EFI_TCG2_PROTOCOL *This,
                                                  EFI_TCG2_EVENT_LOG_FORMAT EventLogFormat,
                                                  EFI_PHYSICAL_ADDRESS *EventLogLocation,
                                                  EFI_PHYSICAL_ADDRESS *EventLogLastEntry,
                                                  BOOLEAN *EventLogTruncated);

struct EFI_TCG2_PROTOCOL {
    VOID *GetCapability;
    EFI_TCG2_GET_EVENT_LOG GetEventLog;
    VOID *HashLogExtendEvent;
    VOID *SubmitCommand;
    VOID *GetActivePcrBanks;
    VOID *SetActivePcrBanks;
    VOID *GetResultOfSetActivePcrBanks;
};

// The events logged after the log was fetched, as TCG_PCR_EVENT2 records
// from offset 16.
struct EFI_TCG2_FINAL_EVENTS_TABLE {
    UINT64 Version;
    UINT64 NumberOfEvents;
};

static_assert(sizeof(EFI_TCG2_EVENT_LOG_FORMAT) == 4);
static_assert(sizeof(EFI_TCG2_PROTOCOL) == 28);
static_assert(__builtin_offsetof(EFI_TCG2_PROTOCOL, GetEventLog) == 4);
static_assert(__builtin_offsetof(EFI_TCG2_PROTOCOL, GetResultOfSetActivePcrBanks) == 24);
static_assert(sizeof(EFI_TCG2_FINAL_EVENTS_TABLE) == 16);
static_assert(__builtin_offsetof(EFI_TCG2_FINAL_EVENTS_TABLE, NumberOfEvents) == 8);
