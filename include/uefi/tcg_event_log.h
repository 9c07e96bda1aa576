// The records of a TPM event log. A TCG 1.2 log is a run of TCG_PCR_EVENT
// entries. A crypto-agile log opens with one TCG_PCR_EVENT whose event data
// is the Spec ID event (the digest algorithms and their sizes), followed by
// TCG_PCR_EVENT2 entries with one digest per algorithm. Entries follow one
// another without padding, so their fields lie at any alignment: these
// structures give the offsets, and the fields are read byte by byte.
#pragma once

#include "uefi/types.h"

constexpr UINT32 EV_NO_ACTION = 3;

constexpr UINT16 TPM_ALG_SHA1 = 0x0004;
constexpr UINT16 TPM_ALG_SHA256 = 0x000b;
constexpr UINT32 SHA1_DIGEST_SIZE = 20;

struct TCG_PCR_EVENT {
    UINT32 PCRIndex;
    UINT32 EventType;
    UINT8 Digest[SHA1_DIGEST_SIZE];
    UINT32 EventSize;
    // UINT8 Event[EventSize]
};

// The signature that opens the Spec ID event, with its zero byte.
constexpr char TCG_SPEC_ID_SIGNATURE[16] = "Spec ID Event03";

struct TCG_EfiSpecIdEventAlgorithmSize {
    UINT16 algorithmId;
    UINT16 digestSize;
};

struct TCG_EfiSpecIDEventStruct {
    UINT8 signature[16];
    UINT32 platformClass;
    UINT8 specVersionMinor;
    UINT8 specVersionMajor;
    UINT8 specErrata;
    UINT8 uintnSize;
    UINT32 numberOfAlgorithms;
    // TCG_EfiSpecIdEventAlgorithmSize digestSizes[numberOfAlgorithms],
    // then UINT8 vendorInfoSize and the vendor information.
};

// The fixed part of a TCG_PCR_EVENT2. DigestCount times there follow a
// UINT16 algorithm id and that algorithm's digest; then a UINT32 EventSize
// and the event data.
struct TCG_PCR_EVENT2 {
    UINT32 PCRIndex;
    UINT32 EventType;
    UINT32 DigestCount;
};

static_assert(sizeof(TCG_PCR_EVENT) == 32);
static_assert(__builtin_offsetof(TCG_PCR_EVENT, EventType) == 4);
static_assert(__builtin_offsetof(TCG_PCR_EVENT, Digest) == 8);
static_assert(__builtin_offsetof(TCG_PCR_EVENT, EventSize) == 28);
static_assert(sizeof(TCG_EfiSpecIdEventAlgorithmSize) == 4);
static_assert(__builtin_offsetof(TCG_EfiSpecIdEventAlgorithmSize, digestSize) == 2);
static_assert(sizeof(TCG_EfiSpecIDEventStruct) == 28);
static_assert(__builtin_offsetof(TCG_EfiSpecIDEventStruct, platformClass) == 16);
static_assert(__builtin_offsetof(TCG_EfiSpecIDEventStruct, uintnSize) == 23);
static_assert(__builtin_offsetof(TCG_EfiSpecIDEventStruct, numberOfAlgorithms) == 24);
static_assert(sizeof(TCG_PCR_EVENT2) == 12);
static_assert(__builtin_offsetof(TCG_PCR_EVENT2, EventType) == 4);
static_assert(__builtin_offsetof(TCG_PCR_EVENT2, DigestCount) == 8);
