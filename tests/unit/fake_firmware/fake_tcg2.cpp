// The TCG2 protocol of the fake firmware.
#include "tests/unit/fake_firmware/fake_tcg2.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/unit/fake_firmware/fake_firmware_internal.h"
#include "tests/unit/fake_firmware/fake_boot_media.h"

namespace fake_firmware {
namespace {

EFI_TCG2_PROTOCOL protocol;
std::map<EFI_TCG2_EVENT_LOG_FORMAT, EventLogAnswer> answers;
std::vector<EFI_TCG2_EVENT_LOG_FORMAT> requests;

EFI_STATUS EFIAPI get_event_log(EFI_TCG2_PROTOCOL *self, EFI_TCG2_EVENT_LOG_FORMAT format,
                                EFI_PHYSICAL_ADDRESS *location, EFI_PHYSICAL_ADDRESS *last_entry,
                                BOOLEAN *truncated)
{
    if (const auto failure = detail::injected_failure("GetEventLog"))
        return *failure;
    if (self != &protocol)
        ADD_FAILURE() << "GetEventLog called with another protocol instance";
    requests.push_back(format);
    const auto it = answers.find(format);
    if (it == answers.end())
        return EFI_INVALID_PARAMETER;
    *location = it->second.location;
    *last_entry = it->second.last_entry;
    *truncated = it->second.truncated;
    return it->second.status;
}

} // namespace

void reset_tcg2()
{
    answers.clear();
    requests.clear();
    protocol = EFI_TCG2_PROTOCOL{};
    FAKE_UNEXPECTED_SLOT(protocol, GetCapability);
    FAKE_UNEXPECTED_SLOT(protocol, GetEventLog);
    FAKE_UNEXPECTED_SLOT(protocol, HashLogExtendEvent);
    FAKE_UNEXPECTED_SLOT(protocol, SubmitCommand);
    FAKE_UNEXPECTED_SLOT(protocol, GetActivePcrBanks);
    FAKE_UNEXPECTED_SLOT(protocol, SetActivePcrBanks);
    FAKE_UNEXPECTED_SLOT(protocol, GetResultOfSetActivePcrBanks);
    protocol.GetEventLog = get_event_log;
}

void offer_tcg2()
{
    add_located_protocol(EFI_TCG2_PROTOCOL_GUID, &protocol);
}

void answer_event_log(EFI_TCG2_EVENT_LOG_FORMAT format, const EventLogAnswer &answer)
{
    answers[format] = answer;
}

EventLogAnswer event_log_answer(const EventLogBuilder &log, size_t last)
{
    return EventLogAnswer{EFI_SUCCESS, log.address(0), log.address(log.entry(last)), 0};
}

const std::vector<EFI_TCG2_EVENT_LOG_FORMAT> &event_log_requests()
{
    return requests;
}

} // namespace fake_firmware
