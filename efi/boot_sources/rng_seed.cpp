// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// The random-seed configuration table: fresh bytes from the firmware's RNG
// protocol, followed by the seed an earlier boot stage left.
#include "efi/boot_sources/rng_seed.h"

#include <string.h>

#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/memory/memory_services.h"
#include "uefi/rng.h"

namespace {

void warn_retained(const rng_seed_record *earlier)
{
    if (earlier != nullptr)
        log_printf(LOG_WARNING "WARNING: Retaining bootloader-supplied seed only\n");
}

// Raw entropy first; a firmware without it is asked for its default.
EFI_STATUS draw_fresh_bytes(EFI_RNG_PROTOCOL *rng, uint8_t *out)
{
    EFI_GUID raw = EFI_RNG_ALGORITHM_RAW;
    EFI_STATUS status = rng->GetRNG(rng, &raw, kRngSeedFreshBytes, out);
    if (status == EFI_UNSUPPORTED)
        status = rng->GetRNG(rng, nullptr, kRngSeedFreshBytes, out);
    return status;
}

} // namespace

EFI_STATUS install_rng_seed_table()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_GUID rng_guid = EFI_RNG_PROTOCOL_GUID;
    EFI_RNG_PROTOCOL *rng;
    EFI_STATUS status = bs->LocateProtocol(&rng_guid, nullptr, reinterpret_cast<void **>(&rng));
    if (status != EFI_SUCCESS)
        return status;

    auto *earlier =
        static_cast<rng_seed_record *>(find_config_table(ORVEX_EFI_RNG_SEED_TABLE_GUID));
    const uint32_t kept =
        earlier != nullptr && earlier->size <= kRngSeedMaxKept ? earlier->size : 0;
    const uint32_t seed_size = kRngSeedFreshBytes + kept;
    const uint32_t record_size = sizeof(rng_seed_record) + seed_size;

    rng_seed_record *record;
    status =
        bs->AllocatePool(EfiACPIReclaimMemory, record_size, reinterpret_cast<void **>(&record));
    if (status != EFI_SUCCESS) {
        log_printf(LOG_WARNING "WARNING: Failed to allocate memory for RNG seed.\n");
        warn_retained(earlier);
        return status;
    }

    status = draw_fresh_bytes(rng, record->seed);
    if (status == EFI_SUCCESS) {
        record->size = seed_size;
        if (kept != 0)
            memcpy(record->seed + kRngSeedFreshBytes, earlier->seed, kept);
        status = bs->InstallConfigurationTable(&ORVEX_EFI_RNG_SEED_TABLE_GUID, record);
    }
    if (status != EFI_SUCCESS) {
        // A seed that is not handed over must not linger in freed memory.
        memset(record, 0, record_size);
        bs->FreePool(record);
        log_printf(LOG_WARNING "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n");
        warn_retained(earlier);
        return status;
    }

    if (kept != 0) {
        memset(earlier->seed, 0, kept);
        bs->FreePool(earlier);
    }
    return EFI_SUCCESS;
}
