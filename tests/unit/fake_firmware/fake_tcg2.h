// The fake firmware's TCG2 protocol, offered through LocateProtocol (see
// fake_boot_media.h). GetEventLog answers each log format with what
// the test set; a format without an answer gets EFI_INVALID_PARAMETER with
// the outputs untouched, as firmware does for a format it does not keep.
// Failures are injected with fail_call("GetEventLog", ...).
#pragma once

#include <vector>

#include "tests/unit/fake_firmware/event_log_builder.h"
#include "uefi/tcg2.h"

namespace fake_firmware {

struct EventLogAnswer {
    EFI_STATUS status;
    EFI_PHYSICAL_ADDRESS location;
    EFI_PHYSICAL_ADDRESS last_entry;
    BOOLEAN truncated;
};

// Forgets the answers and the requests; call after reset_boot_media().
void reset_tcg2();
// Makes LocateProtocol find the protocol.
void offer_tcg2();
void answer_event_log(EFI_TCG2_EVENT_LOG_FORMAT format, const EventLogAnswer &answer);
// A successful answer for log with entry last as its last entry.
EventLogAnswer event_log_answer(const EventLogBuilder &log, size_t last);

// The formats asked for, in order.
const std::vector<EFI_TCG2_EVENT_LOG_FORMAT> &event_log_requests();

} // namespace fake_firmware
