// The event-log builder of the fake firmware's TCG2 protocol.
#include "tests/unit/fake_firmware/event_log_builder.h"

#include <cstring>

#include "uefi/tcg_event_log.h"

namespace fake_firmware {

void EventLogBuilder::append_u16(uint16_t value)
{
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void EventLogBuilder::append_u32(uint32_t value)
{
    append_u16(static_cast<uint16_t>(value));
    append_u16(static_cast<uint16_t>(value >> 16));
}

void EventLogBuilder::append_pattern(size_t count)
{
    const uint8_t seed = static_cast<uint8_t>(0x40 + 17 * starts_.size());
    for (size_t i = 0; i < count; i++)
        bytes_.push_back(static_cast<uint8_t>(seed + i));
}

EventLogBuilder &EventLogBuilder::pcr_event(uint32_t pcr, uint32_t type, uint32_t event_size)
{
    starts_.push_back(bytes_.size());
    append_u32(pcr);
    append_u32(type);
    append_pattern(SHA1_DIGEST_SIZE);
    size_fields_.push_back(bytes_.size());
    append_u32(event_size);
    append_pattern(event_size);
    return *this;
}

EventLogBuilder &EventLogBuilder::spec_id_event(const std::vector<AlgorithmSize> &algorithms,
                                                uint8_t vendor_info)
{
    starts_.push_back(bytes_.size());
    append_u32(0);
    append_u32(EV_NO_ACTION);
    bytes_.insert(bytes_.end(), SHA1_DIGEST_SIZE, 0);
    size_fields_.push_back(bytes_.size());
    const uint32_t event_size = static_cast<uint32_t>(sizeof(TCG_EfiSpecIDEventStruct) +
                                                      4 * algorithms.size() + 1 + vendor_info);
    append_u32(event_size);
    bytes_.insert(bytes_.end(), TCG_SPEC_ID_SIGNATURE, TCG_SPEC_ID_SIGNATURE + 16);
    append_u32(0);                               // platformClass: client
    bytes_.insert(bytes_.end(), {0, 2, 0, 1});   // version 2.0, errata 0, UINT32-sized UINTN
    append_u32(static_cast<uint32_t>(algorithms.size()));
    for (const AlgorithmSize &a : algorithms) {
        append_u16(a.id);
        append_u16(a.digest_size);
    }
    bytes_.push_back(vendor_info);
    append_pattern(vendor_info);
    return *this;
}

EventLogBuilder &EventLogBuilder::pcr_event2(uint32_t pcr, uint32_t type,
                                             const std::vector<AlgorithmSize> &digests,
                                             uint32_t event_size)
{
    starts_.push_back(bytes_.size());
    append_u32(pcr);
    append_u32(type);
    append_u32(static_cast<uint32_t>(digests.size()));
    for (const AlgorithmSize &d : digests) {
        append_u16(d.id);
        append_pattern(d.digest_size);
    }
    size_fields_.push_back(bytes_.size());
    append_u32(event_size);
    append_pattern(event_size);
    return *this;
}

void EventLogBuilder::poke_u32(size_t offset, uint32_t value)
{
    poke_u16(offset, static_cast<uint16_t>(value));
    poke_u16(offset + 2, static_cast<uint16_t>(value >> 16));
}

void EventLogBuilder::poke_u16(size_t offset, uint16_t value)
{
    poke_u8(offset, static_cast<uint8_t>(value));
    poke_u8(offset + 1, static_cast<uint8_t>(value >> 8));
}

void EventLogBuilder::poke_u8(size_t offset, uint8_t value)
{
    bytes_.at(offset) = value;
}

size_t EventLogBuilder::entry(size_t i) const
{
    return i == starts_.size() ? bytes_.size() : starts_.at(i);
}

EFI_PHYSICAL_ADDRESS EventLogBuilder::address(size_t offset) const
{
    return reinterpret_cast<uintptr_t>(bytes_.data()) + offset;
}

std::vector<uint8_t> final_events_table(uint64_t number_of_events, const EventLogBuilder &events)
{
    const std::vector<uint8_t> &bytes = events.bytes();
    std::vector<uint8_t> table(16 + bytes.size());
    const uint64_t version = 1;
    std::memcpy(table.data(), &version, sizeof version);
    std::memcpy(table.data() + 8, &number_of_events, sizeof number_of_events);
    if (!bytes.empty())
        std::memcpy(table.data() + 16, bytes.data(), bytes.size());
    return table;
}

} // namespace fake_firmware
