// install_rng_seed_table: fresh bytes from the RNG protocol, the take-over
// of an earlier seed, and what every failure leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "efi/boot_sources/rng_seed.h"
#include "efi/entry/system_table.h"
#include "tests/unit/efi_boot_sources/boot_media_fixture.h"
#include "tests/unit/fake_firmware/fault_sweep.h"
#include "uefi/rng.h"

namespace {

using fake_firmware::console_text_utf8;

constexpr char kAllocWarning[] = "EFI stub: WARNING: Failed to allocate memory for RNG seed.\n";
constexpr char kSeedWarning[] = "EFI stub: WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n";
constexpr char kRetainWarning[] = "EFI stub: WARNING: Retaining bootloader-supplied seed only\n";

// Pool blocks as FreePool saw them just before releasing them.
struct FreedBlock {
    void *address;
    std::vector<uint8_t> bytes;
};
std::vector<FreedBlock> freed;
EFI_FREE_POOL real_free_pool;

EFI_STATUS EFIAPI watching_free_pool(VOID *buffer)
{
    for (const fake_firmware::PoolBlock &b : fake_firmware::live_pools()) {
        if (b.address == buffer) {
            const auto *p = static_cast<const uint8_t *>(buffer);
            freed.push_back(FreedBlock{buffer, std::vector<uint8_t>(p, p + b.size)});
        }
    }
    return real_free_pool(buffer);
}

class RngSeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media.set_up();
        freed.clear();
        real_free_pool = system_table->BootServices->FreePool;
        system_table->BootServices->FreePool = watching_free_pool;
    }

    // An earlier record of size seed bytes (allocated_seed bytes behind
    // the size word), installed as the seed table.
    rng_seed_record *add_earlier(uint32_t size, uint32_t allocated_seed)
    {
        void *p;
        EXPECT_EQ(system_table->BootServices->AllocatePool(EfiACPIReclaimMemory,
                                                           4 + allocated_seed, &p),
                  EFI_SUCCESS);
        auto *record = static_cast<rng_seed_record *>(p);
        record->size = size;
        const std::vector<uint8_t> seed = pattern(allocated_seed, 0x40);
        std::memcpy(record->seed, seed.data(), seed.size());
        fake_firmware::add_config_table(ORVEX_EFI_RNG_SEED_TABLE_GUID, record);
        const auto *bytes = static_cast<const uint8_t *>(p);
        earlier_bytes.assign(bytes, bytes + 4 + allocated_seed);
        return record;
    }

    bool earlier_untouched(const rng_seed_record *earlier) const
    {
        return std::memcmp(earlier, earlier_bytes.data(), earlier_bytes.size()) == 0;
    }

    static const rng_seed_record *installed()
    {
        return static_cast<const rng_seed_record *>(
            fake_firmware::config_table(ORVEX_EFI_RNG_SEED_TABLE_GUID));
    }

    static bool is_live(const void *address)
    {
        for (const fake_firmware::PoolBlock &b : fake_firmware::live_pools()) {
            if (b.address == address)
                return true;
        }
        return false;
    }

    BootMedia media;
    std::vector<uint8_t> earlier_bytes;
};

// The new record holds 32 fresh bytes and takes over an earlier seed of at
// most 512 bytes, which is then wiped and freed; any other earlier record
// is left as it lies.
TEST_F(RngSeedTest, TakesOverEarlierSeedUpTo512Bytes)
{
    struct Case {
        const char *name;
        bool earlier;
        uint32_t earlier_size;
        uint32_t allocated_seed; // bytes behind the earlier size word
        uint32_t new_size;
    };
    const Case cases[] = {
        {"no earlier record", false, 0, 0, 32},
        {"512 bytes", true, 512, 512, 544},
        {"1 byte", true, 1, 1, 33},
        {"513 bytes", true, 513, 513, 32},
        {"0 bytes", true, 0, 0, 32},
        {"size word 0xffffffff, nothing behind it", true, 0xffffffff, 0, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_firmware::install_rng();
        rng_seed_record *earlier =
            c.earlier ? add_earlier(c.earlier_size, c.allocated_seed) : nullptr;

        ASSERT_EQ(install_rng_seed_table(), EFI_SUCCESS);

        const rng_seed_record *record = installed();
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record, earlier);
        EXPECT_EQ(record->size, c.new_size);
        const auto pools = fake_firmware::live_pools();
        const auto block = std::find_if(pools.begin(), pools.end(), [record](const auto &b) {
            return b.address == record;
        });
        ASSERT_NE(block, pools.end());
        EXPECT_EQ(block->size, 4 + c.new_size);
        EXPECT_EQ(block->type, EfiACPIReclaimMemory);
        ASSERT_EQ(fake_firmware::rng_calls().size(), 1u);
        EXPECT_EQ(std::vector<uint8_t>(record->seed, record->seed + 32),
                  fake_firmware::rng_calls()[0].bytes);
        EXPECT_EQ(console_text_utf8(), "");

        const uint32_t kept = c.new_size - 32;
        if (kept != 0) {
            EXPECT_EQ(0, std::memcmp(record->seed + 32, earlier_bytes.data() + 4, kept));
            EXPECT_FALSE(is_live(earlier));
            ASSERT_EQ(freed.size(), 1u);
            EXPECT_EQ(freed[0].address, earlier);
            // Size word kept, seed bytes wiped.
            EXPECT_EQ(0, std::memcmp(freed[0].bytes.data(), earlier_bytes.data(), 4));
            EXPECT_EQ(freed[0].bytes, [&] {
                std::vector<uint8_t> wiped(earlier_bytes.begin(), earlier_bytes.begin() + 4);
                wiped.resize(4 + kept, 0);
                return wiped;
            }());
        } else {
            EXPECT_TRUE(freed.empty());
            if (earlier != nullptr) {
                EXPECT_TRUE(is_live(earlier));
                EXPECT_TRUE(earlier_untouched(earlier));
            }
        }
    }
}

// The raw algorithm is asked first; only EFI_UNSUPPORTED brings one more
// request, for the firmware's default.
TEST_F(RngSeedTest, RawFirstThenDefaultOnlyWhenUnsupported)
{
    struct Case {
        const char *name;
        EFI_STATUS raw;
        EFI_STATUS fallback;
        unsigned calls;
        EFI_STATUS result;
    };
    const Case cases[] = {
        {"raw answers", EFI_SUCCESS, EFI_DEVICE_ERROR, 1, EFI_SUCCESS},
        {"raw unsupported, default answers", EFI_UNSUPPORTED, EFI_SUCCESS, 2, EFI_SUCCESS},
        {"raw unsupported, default fails", EFI_UNSUPPORTED, EFI_DEVICE_ERROR, 2, EFI_DEVICE_ERROR},
        {"default unsupported as well", EFI_UNSUPPORTED, EFI_UNSUPPORTED, 2, EFI_UNSUPPORTED},
        {"raw fails otherwise", EFI_DEVICE_ERROR, EFI_SUCCESS, 1, EFI_DEVICE_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_firmware::install_rng(c.raw, c.fallback);

        EXPECT_EQ(install_rng_seed_table(), c.result);

        const auto &calls = fake_firmware::rng_calls();
        ASSERT_EQ(calls.size(), c.calls);
        EXPECT_TRUE(calls[0].raw);
        if (c.calls == 2) {
            EXPECT_TRUE(calls[1].default_algorithm);
        }
        for (const auto &call : calls)
            EXPECT_EQ(call.length, 32u);
        if (c.result == EFI_SUCCESS) {
            ASSERT_NE(installed(), nullptr);
            EXPECT_EQ(std::vector<uint8_t>(installed()->seed, installed()->seed + 32),
                      calls.back().bytes);
            EXPECT_EQ(console_text_utf8(), "");
        } else {
            EXPECT_EQ(installed(), nullptr);
            EXPECT_TRUE(fake_firmware::live_pools().empty());
            EXPECT_EQ(console_text_utf8(), kSeedWarning);
        }
    }
}

// Every failure prints its warning (and the retain warning when an earlier
// record exists), returns the failing status, wipes and frees the new
// record and leaves the earlier record installed and untouched.
TEST_F(RngSeedTest, FailuresKeepEarlierRecord)
{
    struct Case {
        const char *name;
        const char *service;
        unsigned nth;
        bool earlier;
        std::string messages;
    };
    const Case cases[] = {
        {"no RNG protocol", "LocateProtocol", 1, true, ""},
        {"allocation", "AllocatePool", 1, false, kAllocWarning},
        {"allocation with an earlier record", "AllocatePool", 1, true,
         std::string(kAllocWarning) + kRetainWarning},
        {"GetRNG with an earlier record", "GetRNG", 1, true,
         std::string(kSeedWarning) + kRetainWarning},
        {"install", "InstallConfigurationTable", 1, false, kSeedWarning},
        {"install with an earlier record", "InstallConfigurationTable", 1, true,
         std::string(kSeedWarning) + kRetainWarning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_firmware::install_rng();
        rng_seed_record *earlier = c.earlier ? add_earlier(16, 16) : nullptr;
        fake_firmware::fail_call(c.service, fake_firmware::call_count(c.service) + c.nth,
                                 EFI_DEVICE_ERROR);

        EXPECT_EQ(install_rng_seed_table(), EFI_DEVICE_ERROR);

        EXPECT_EQ(console_text_utf8(), c.messages);
        EXPECT_EQ(installed(), earlier);
        if (earlier != nullptr) {
            EXPECT_TRUE(earlier_untouched(earlier));
        }
        EXPECT_EQ(fake_firmware::live_pools().size(), c.earlier ? 1u : 0u);
        if (std::string(c.service) == "LocateProtocol") {
            EXPECT_EQ(fake_firmware::call_count("AllocatePool"), 1u) << "only the test's own";
        }
        // A new record that was allocated is zeroed over its whole length.
        for (const FreedBlock &f : freed) {
            EXPECT_EQ(f.bytes.size(), 4u + 32 + (c.earlier ? 16 : 0));
            EXPECT_EQ(f.bytes, std::vector<uint8_t>(f.bytes.size(), 0));
        }
        EXPECT_EQ(freed.size(), std::string(c.service) == "GetRNG" ||
                                        std::string(c.service) == "InstallConfigurationTable"
                                    ? 1u
                                    : 0u);
    }
}

// Whatever firmware call fails, no pool block is left behind but the
// installed table and an earlier record the routine did not take over.
TEST_F(RngSeedTest, FaultSweepLeaksNothing)
{
    for (uint32_t earlier_size : {16u, 600u}) {
        SCOPED_TRACE("earlier size " + std::to_string(earlier_size));
        rng_seed_record *earlier = nullptr;
        fake_firmware::FaultSweep sweep;
        sweep.set_up = [&] {
            SetUp();
            fake_firmware::install_rng(EFI_UNSUPPORTED, EFI_SUCCESS);
            earlier = add_earlier(earlier_size, earlier_size);
        };
        sweep.failures = fake_firmware::every_call_fails_with(EFI_DEVICE_ERROR);
        sweep.run = [&](const fake_firmware::Fault *fault) {
            const EFI_STATUS status = install_rng_seed_table();

            const void *table = installed();
            ASSERT_NE(table, nullptr);
            if (status != EFI_SUCCESS) {
                EXPECT_EQ(table, earlier);
                EXPECT_TRUE(earlier_untouched(earlier));
            }
            // The earlier record outlives the call when it was not taken
            // over, or when the firmware refused to free it.
            const bool earlier_may_stay = status != EFI_SUCCESS || earlier_size > 512 ||
                                          (fault != nullptr && fault->service == "FreePool");
            for (const fake_firmware::PoolBlock &b : fake_firmware::live_pools()) {
                EXPECT_TRUE(b.address == table || (b.address == earlier && earlier_may_stay))
                    << "pool block of " << b.size << " bytes left behind";
            }
        };
        fake_firmware::sweep_faults(sweep);
    }
}

} // namespace
