// The firmware's TPM event log reaches the kernel as a table holding the
// log up to the end of its last sizeable entry, or not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "efi/handover/tpm_event_log.h"
#include "tests/unit/efi_handover/alternating_pages.h"
#include "tests/unit/fake_firmware/event_log_builder.h"
#include "tests/unit/fake_firmware/fake_boot_media.h"
#include "tests/unit/fake_firmware/fake_tcg2.h"
#include "uefi/tcg2.h"
#include "uefi/tcg_event_log.h"

namespace ff = fake_firmware;

namespace {

using fake_firmware::console_text_utf8;

constexpr uint32_t kFormat1 = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;
constexpr uint32_t kFormat2 = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;
constexpr uint32_t kEvPostCode = 1;
constexpr uint32_t kEvFirmwareBlob = 0x80000008;
constexpr uint32_t kEvVariableConfig = 0x80000001;
constexpr uint16_t kTpmAlgSm3 = 0x0012;

const std::vector<ff::AlgorithmSize> kBanks = {{TPM_ALG_SHA1, 20}, {TPM_ALG_SHA256, 32}};
// Length of a TCG_PCR_EVENT2 with a digest of each bank, without event data.
constexpr uint32_t kEvent2Head = 12 + (2 + 20) + (2 + 32) + 4;

const char kAllocationError[] = "EFI stub: ERROR: Unable to allocate memory for event log\n";
const char kSizeError[] = "EFI stub: ERROR: Event log size out of range, ignoring the log\n";

// Spec ID entry, then two events of odd sizes, so that later fields lie
// unaligned.
ff::EventLogBuilder crypto_agile_log()
{
    ff::EventLogBuilder log;
    log.spec_id_event(kBanks, 3);
    log.pcr_event2(0, kEvFirmwareBlob, kBanks, 7);
    log.pcr_event2(7, kEvVariableConfig, kBanks, 13);
    return log;
}

ff::EventLogBuilder tcg_1_2_log()
{
    ff::EventLogBuilder log;
    log.pcr_event(0, kEvPostCode, 5);
    log.pcr_event(4, kEvFirmwareBlob, 11);
    return log;
}

// Three final events, the third of which names an algorithm that the Spec
// ID list lacks.
ff::EventLogBuilder final_events_third_unsized()
{
    ff::EventLogBuilder events;
    events.pcr_event2(0, kEvFirmwareBlob, kBanks, 9);
    events.pcr_event2(5, kEvVariableConfig, kBanks, 2);
    events.pcr_event2(5, kEvVariableConfig, {{TPM_ALG_SHA1, 20}, {kTpmAlgSm3, 32}}, 2);
    return events;
}

// Three final events of odd sizes, all sizable.
ff::EventLogBuilder final_events_all_sized()
{
    ff::EventLogBuilder events;
    events.pcr_event2(0, kEvFirmwareBlob, kBanks, 1);
    events.pcr_event2(1, kEvFirmwareBlob, kBanks, 0);
    events.pcr_event2(2, kEvFirmwareBlob, kBanks, 30);
    return events;
}

// What a case builds; it must outlive the call.
struct Firmware {
    ff::EventLogBuilder log;
    std::vector<uint8_t> final_table;

    void serve(uint32_t format, size_t last, BOOLEAN truncated = 0)
    {
        ff::EventLogAnswer answer = ff::event_log_answer(log, last);
        answer.truncated = truncated;
        ff::answer_event_log(format, answer);
    }
    void add_final_events(uint64_t number, const ff::EventLogBuilder &events)
    {
        final_table = ff::final_events_table(number, events);
        ff::add_config_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID, final_table.data());
    }
};

struct Expected {
    bool table;
    uint8_t version;
    size_t size;
    uint32_t final_events_size;
    std::string message;
    // Whether the routine allocated at all (a table that was not installed
    // must have been freed).
    bool allocates;
};

Expected no_table(std::string message = "", bool allocates = false)
{
    return Expected{false, 0, 0, 0, message, allocates};
}

Expected table(uint8_t version, size_t size, uint32_t final_events_size = 0)
{
    return Expected{true, version, size, final_events_size, "", true};
}

struct Case {
    std::string name;
    std::function<Expected(Firmware &)> set_up;
};

std::vector<Case> cases()
{
    std::vector<Case> all = {
        {"no TCG2 protocol",
         [](Firmware &f) {
             f.log = crypto_agile_log();
             f.serve(kFormat2, 2);
             return no_table();
         }},
        {"crypto-agile log",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.serve(kFormat2, 2);
             return table(2, f.log.entry(3));
         }},
        {"truncated crypto-agile log",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.serve(kFormat2, 2, 1);
             return table(2, f.log.entry(3));
         }},
        {"digests in another order than the Spec ID list",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log.spec_id_event({{TPM_ALG_SHA256, 32}, {TPM_ALG_SHA1, 20}});
             f.log.pcr_event2(0, kEvFirmwareBlob, kBanks, 6);
             f.serve(kFormat2, 1);
             return table(2, f.log.entry(2));
         }},
        {"format 2 missing, format 1 present (final events not looked at)",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = tcg_1_2_log();
             f.serve(kFormat1, 1);
             f.add_final_events(2, final_events_third_unsized());
             return table(1, f.log.entry(2));
         }},
        {"format 2 at location 0, format 1 present",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = tcg_1_2_log();
             ff::answer_event_log(kFormat2, ff::EventLogAnswer{EFI_SUCCESS, 0, 0, 0});
             f.serve(kFormat1, 1);
             return table(1, f.log.entry(2));
         }},
        {"neither format",
         [](Firmware &) {
             ff::offer_tcg2();
             ff::answer_event_log(kFormat1, ff::EventLogAnswer{EFI_SUCCESS, 0, 0, 0});
             return no_table();
         }},
        {"format 2 with last entry 0: final events still summed",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             ff::answer_event_log(kFormat2, ff::EventLogAnswer{EFI_SUCCESS, f.log.address(0), 0, 0});
             const ff::EventLogBuilder events = final_events_third_unsized();
             f.add_final_events(2, events);
             return table(2, 0, static_cast<uint32_t>(events.entry(2)));
         }},
        {"format 1 with last entry 0",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = tcg_1_2_log();
             ff::answer_event_log(kFormat1, ff::EventLogAnswer{EFI_SUCCESS, f.log.address(0), 0, 0});
             return table(1, 0);
         }},
        {"the Spec ID entry alone",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log.spec_id_event(kBanks);
             f.serve(kFormat2, 0);
             return table(2, 0);
         }},
        {"last entry of type 0 and size 0 left out",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.log.pcr_event2(0, 0, kBanks, 0);
             f.serve(kFormat2, 3);
             return table(2, f.log.entry(3));
         }},
        {"last entry of type 0 with event data kept",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.log.pcr_event2(0, 0, kBanks, 4);
             f.serve(kFormat2, 3);
             return table(2, f.log.entry(4));
         }},
        {"last entry naming an unknown algorithm left out",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.log.pcr_event2(0, kEvFirmwareBlob, {{TPM_ALG_SHA1, 20}, {kTpmAlgSm3, 32}}, 4);
             f.serve(kFormat2, 3);
             return table(2, f.log.entry(3));
         }},
        {"last entry with fewer digests than banks left out",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.log.pcr_event2(0, kEvFirmwareBlob, {{TPM_ALG_SHA256, 32}}, 4);
             f.serve(kFormat2, 3);
             return table(2, f.log.entry(3));
         }},
        {"final events: NumberOfEvents 0",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.serve(kFormat2, 2);
             f.add_final_events(0, final_events_third_unsized());
             return table(2, f.log.entry(3), 0);
         }},
        {"final events: three, the third unsized",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.serve(kFormat2, 2);
             const ff::EventLogBuilder events = final_events_third_unsized();
             f.add_final_events(3, events);
             return table(2, f.log.entry(3), static_cast<uint32_t>(events.entry(2)));
         }},
        {"final events: three, all sized",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.serve(kFormat2, 2);
             const ff::EventLogBuilder events = final_events_all_sized();
             f.add_final_events(3, events);
             return table(2, f.log.entry(3), static_cast<uint32_t>(events.entry(3)));
         }},
        // The size comes from firmware data: spans that cannot be allocated
        // and copied are refused before anything is allocated.
        {"format 2: last entry below the location",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             ff::answer_event_log(kFormat2, ff::EventLogAnswer{EFI_SUCCESS, f.log.address(f.log.entry(2)),
                                                               f.log.address(f.log.entry(1)), 0});
             return no_table(kSizeError);
         }},
        {"format 1: last entry below the location",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = tcg_1_2_log();
             ff::answer_event_log(kFormat1, ff::EventLogAnswer{EFI_SUCCESS, f.log.address(f.log.entry(1)),
                                                               f.log.address(0), 0});
             return no_table(kSizeError);
         }},
        {"format 1: span past 32 bits",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = tcg_1_2_log();
             f.log.poke_u32(f.log.event_size_offset(1), 0xffffffff - 16);
             f.serve(kFormat1, 1);
             return no_table(kSizeError);
         }},
        {"format 1: block of 12 + size past 32 bits",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = tcg_1_2_log();
             const uint64_t event_size = 0xfffffff4ull - f.log.entry(1) - sizeof(TCG_PCR_EVENT);
             f.log.poke_u32(f.log.event_size_offset(1), static_cast<uint32_t>(event_size));
             f.serve(kFormat1, 1);
             return no_table(kSizeError);
         }},
        {"format 2: span past 32 bits",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.log.poke_u32(f.log.event_size_offset(2), 0xffffffff - kEvent2Head);
             f.serve(kFormat2, 2);
             return no_table(kSizeError);
         }},
        {"format 2: last entry longer than 32 bits left out",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.log.poke_u32(f.log.event_size_offset(2), 0xffffffff);
             f.serve(kFormat2, 2);
             return table(2, f.log.entry(2));
         }},
        {"allocation failure",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.serve(kFormat2, 2);
             ff::fail_call("AllocatePool", 1, EFI_OUT_OF_RESOURCES);
             return no_table(kAllocationError, true);
         }},
        {"install failure",
         [](Firmware &f) {
             ff::offer_tcg2();
             f.log = crypto_agile_log();
             f.serve(kFormat2, 2);
             ff::fail_call("InstallConfigurationTable", 1, EFI_OUT_OF_RESOURCES);
             return no_table("", true);
         }},
    };
    // A Spec ID signature wrong in any one byte: no entry can be sized, so
    // the last one is left out and the final events count nothing.
    for (size_t byte = 0; byte < sizeof TCG_SPEC_ID_SIGNATURE; byte++) {
        all.push_back({"Spec ID signature wrong in byte " + std::to_string(byte), [byte](Firmware &f) {
                           ff::offer_tcg2();
                           f.log = crypto_agile_log();
                           const size_t offset = sizeof(TCG_PCR_EVENT) + byte;
                           f.log.poke_u8(offset, f.log.bytes()[offset] ^ 0x20);
                           f.serve(kFormat2, 2);
                           f.add_final_events(2, final_events_third_unsized());
                           return table(2, f.log.entry(2), 0);
                       }});
    }
    // Of three sizable final events only NumberOfEvents count; one whose low
    // 32 bits are 0 or negative counts none.
    struct Counted {
        uint64_t number;
        size_t events;
    };
    for (const Counted c : {Counted{2, 2}, Counted{0x80000000, 0}, Counted{0xffffffff, 0},
                            Counted{0x100000000, 0}, Counted{0x3ffffffff, 0}}) {
        all.push_back({"final events: NumberOfEvents " + std::to_string(c.number) + " of three sized",
                       [c](Firmware &f) {
                           ff::offer_tcg2();
                           f.log = crypto_agile_log();
                           f.serve(kFormat2, 2);
                           const ff::EventLogBuilder events = final_events_all_sized();
                           f.add_final_events(c.number, events);
                           return table(2, f.log.entry(3), static_cast<uint32_t>(events.entry(c.events)));
                       }});
    }
    return all;
}

const ff::PoolBlock *pool_block_at(const std::vector<ff::PoolBlock> &pools, const void *address)
{
    for (const ff::PoolBlock &b : pools) {
        if (b.address == address)
            return &b;
    }
    return nullptr;
}

} // namespace

// The copy ends with the last sizable entry and counts the final events; failures leave nothing.
TEST(TpmEventLog, PublishesTheFirmwareLog)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        ff::reset_boot_media();
        ff::reset_tcg2();
        Firmware firmware;
        const Expected e = c.set_up(firmware);

        publish_tpm_event_log();

        EXPECT_EQ(console_text_utf8(), e.message);
        EXPECT_EQ(ff::call_count("AllocatePool") != 0, e.allocates);
        const auto *installed = static_cast<const tpm_event_log_table *>(
            ff::config_table(ORVEX_EFI_TPM_LOG_TABLE_GUID));
        const std::vector<ff::PoolBlock> pools = ff::live_pools();
        if (!e.table) {
            EXPECT_EQ(installed, nullptr);
            EXPECT_TRUE(pools.empty());
            continue;
        }
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(installed->version, e.version);
        EXPECT_EQ(installed->size, e.size);
        EXPECT_EQ(installed->final_events_size, e.final_events_size);
        ASSERT_EQ(pools.size(), 1u);
        const ff::PoolBlock *block = pool_block_at(pools, installed);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->type, EfiACPIReclaimMemory);
        ASSERT_EQ(block->size, 12 + e.size);
        const uint8_t *bytes = static_cast<const uint8_t *>(block->address);
        EXPECT_EQ(std::vector<uint8_t>(bytes + 9, bytes + 9 + e.size),
                  std::vector<uint8_t>(firmware.log.bytes().begin(),
                                       firmware.log.bytes().begin() + e.size));
        EXPECT_EQ(std::vector<uint8_t>(bytes + 9 + e.size, bytes + 12 + e.size),
                  std::vector<uint8_t>(3, 0));
    }
}

// The crypto-agile format is asked for first, the TCG 1.2 format only when it yields no log.
TEST(TpmEventLog, AsksForTheCryptoAgileFormatFirst)
{
    struct FormatCase {
        bool crypto_agile_served;
        std::vector<uint32_t> requests;
    };
    const FormatCase format_cases[] = {{true, {kFormat2}}, {false, {kFormat2, kFormat1}}};
    for (const FormatCase &c : format_cases) {
        ff::reset_boot_media();
        ff::reset_tcg2();
        ff::offer_tcg2();
        Firmware f;
        f.log = crypto_agile_log();
        if (c.crypto_agile_served)
            f.serve(kFormat2, 2);
        publish_tpm_event_log();
        EXPECT_EQ(ff::event_log_requests(), c.requests);
    }
}

// A final-events table that claims 0x7fffffff events, the third of which
// cannot be sized, is walked over three events, not once per count. Every
// sizing reads the Spec ID list in the log's first entry and the event in
// the table: with the log and the table on pages never open together, the
// walk's moves into the table are counted. Three sizings take about a dozen.
TEST(TpmEventLog, FinalEventsWalkStopsAtAnEventThatCannotBeSized)
{
    constexpr unsigned kMaxVisits = 100;
    ff::reset_boot_media();
    ff::reset_tcg2();
    ff::offer_tcg2();
    const ff::EventLogBuilder log = crypto_agile_log();
    const ff::EventLogBuilder events = final_events_third_unsized();
    const std::vector<uint8_t> final_table = ff::final_events_table(0x7fffffff, events);
    AlternatingPages pages;
    ASSERT_LE(log.bytes().size(), AlternatingPages::size());
    ASSERT_LE(final_table.size(), AlternatingPages::size());
    std::memcpy(pages.first(), log.bytes().data(), log.bytes().size());
    std::memcpy(pages.second(), final_table.data(), final_table.size());
    const auto log_at = [&pages](size_t offset) {
        return static_cast<EFI_PHYSICAL_ADDRESS>(reinterpret_cast<uintptr_t>(pages.first() + offset));
    };
    ff::answer_event_log(kFormat2, ff::EventLogAnswer{EFI_SUCCESS, log_at(0), log_at(log.entry(2)), 0});
    ff::add_config_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID, pages.second());

    ASSERT_TRUE(pages.run(publish_tpm_event_log, kMaxVisits))
        << "the walk entered the final-events table more than " << kMaxVisits << " times";
    const auto *installed =
        static_cast<const tpm_event_log_table *>(ff::config_table(ORVEX_EFI_TPM_LOG_TABLE_GUID));
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->size, log.entry(3));
    EXPECT_EQ(installed->final_events_size, events.entry(2));
}

