// The random seed handed to the kernel as a configuration table.
#pragma once

#include <stdint.h>

#include "uefi/status.h"
#include "uefi/types.h"

constexpr EFI_GUID ORVEX_EFI_RNG_SEED_TABLE_GUID = {
    0x1ce1e5bc, 0x7ceb, 0x42f2, {0x81, 0xe5, 0x8a, 0xad, 0xf1, 0x80, 0xf5, 0x7b}};

// The table the kernel reads: size seed bytes follow the size word. An
// earlier boot stage may have installed one in the same layout.
struct rng_seed_record {
    uint32_t size;
    uint8_t seed[];
};

static_assert(sizeof(rng_seed_record) == 4 && __builtin_offsetof(rng_seed_record, seed) == 4);

// Fresh bytes drawn from the firmware's RNG protocol, and the most of an
// earlier record's seed that the new record takes over.
constexpr uint32_t kRngSeedFreshBytes = 32;
constexpr uint32_t kRngSeedMaxKept = 512;

// Installs a record of kRngSeedFreshBytes fresh bytes followed by the
// earlier record's seed (when it holds at most kRngSeedMaxKept bytes), then
// wipes and frees the earlier record it took over. EFI_SUCCESS when the new
// record is installed; otherwise the failing step's status, nothing new
// installed and the earlier record untouched. The caller ignores the status.
EFI_STATUS install_rng_seed_table();
