// Builds TPM event logs and final-events tables byte by byte for tests.
// Digests and event data are filled with bytes that differ from entry to
// entry, so that a copy that shifts or stops early shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uefi/types.h"

namespace fake_firmware {

struct AlgorithmSize {
    uint16_t id;
    uint16_t digest_size;
};

class EventLogBuilder {
public:
    // A TCG_PCR_EVENT (the TCG 1.2 format) with a 20-byte digest.
    EventLogBuilder &pcr_event(uint32_t pcr, uint32_t type, uint32_t event_size);
    // The Spec ID entry that opens a crypto-agile log, listing algorithms;
    // vendor_info bytes of vendor information make its length odd or even.
    EventLogBuilder &spec_id_event(const std::vector<AlgorithmSize> &algorithms,
                                   uint8_t vendor_info = 0);
    // A TCG_PCR_EVENT2 with one digest per entry of digests, each of its
    // digest_size bytes.
    EventLogBuilder &pcr_event2(uint32_t pcr, uint32_t type,
                                const std::vector<AlgorithmSize> &digests, uint32_t event_size);

    // Overwrites a little-endian word or byte of the log.
    void poke_u32(size_t offset, uint32_t value);
    void poke_u16(size_t offset, uint16_t value);
    void poke_u8(size_t offset, uint8_t value);

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    size_t entries() const { return starts_.size(); }
    // Offset of entry i from the log's start; entry(entries()) is the end.
    size_t entry(size_t i) const;
    // Offset of the EventSize field of entry i.
    size_t event_size_offset(size_t i) const { return size_fields_.at(i); }
    // Addresses in the builder's storage, which moves when the log grows.
    EFI_PHYSICAL_ADDRESS address(size_t offset) const;

private:
    void append_u16(uint16_t value);
    void append_u32(uint32_t value);
    void append_pattern(size_t count);

    std::vector<uint8_t> bytes_;
    std::vector<size_t> starts_;
    std::vector<size_t> size_fields_;
};

// An EFI_TCG2_FINAL_EVENTS_TABLE claiming number_of_events events, followed
// by the bytes of events (TCG_PCR_EVENT2 entries). The vector's storage is
// aligned for the table's 64-bit fields.
std::vector<uint8_t> final_events_table(uint64_t number_of_events, const EventLogBuilder &events);

} // namespace fake_firmware
