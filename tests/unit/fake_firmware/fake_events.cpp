// ConIn's keys, the timer events and Stall of the fake firmware.
#include "tests/unit/fake_firmware/fake_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>

#include "tests/unit/fake_firmware/fake_graphics_internal.h"

namespace fake_firmware {
namespace {

// Simulates time with a single counter, now, that only WaitForEvent and Stall move forward. Timers
// hold an absolute due time and keys an absolute arrival time, so whether something is signalled
// is just a comparison with now. signal_time() gives both kinds of event the same form, which lets
// wait_for_event() treat them alike. A test queues its keys after reset_events(), because the
// reset drops keys and timers and sets the clock back to 0.
constexpr UINT64 kNever = std::numeric_limits<UINT64>::max();
struct Timer {
    UINT64 due;  // in 100 ns units; kNever when not armed
};
struct QueuedKey {
    EFI_INPUT_KEY key;
    UINT64 arrival;  // in 100 ns units
};

UINT64 now;  // in 100 ns units
// A Timer's address is the EFI_EVENT handed out, so each one is allocated on its own: growth of
// the vector must not move it.
std::vector<std::unique_ptr<Timer>> timers;
std::deque<QueuedKey> keys;
std::vector<UINTN> stall_calls;

Timer *find_timer(EFI_EVENT event)
{
    for (const auto &t : timers) {
        if (t.get() == event)
            return t.get();
    }
    return nullptr;
}

UINT64 signal_time(EFI_EVENT event)
{
    // Only the front key counts. A key queued behind it stays unreadable until the front one is
    // taken, even if its own arrival time is earlier.
    if (event == tables().ConIn->WaitForKey)
        return keys.empty() ? kNever : keys.front().arrival;
    if (Timer *t = find_timer(event))
        return t->due;
    ADD_FAILURE() << "WaitForEvent: " << event << " is not an event";
    return kNever;
}

EFI_STATUS EFIAPI create_event(UINT32 type, EFI_TPL, EFI_EVENT_NOTIFY notify, VOID *,
                               EFI_EVENT *event)
{
    if (const auto failure = detail::injected_failure("CreateEvent"))
        return *failure;
    if (type != EVT_TIMER || notify != nullptr || event == nullptr) {
        ADD_FAILURE() << "CreateEvent: only plain timer events are implemented";
        return EFI_INVALID_PARAMETER;
    }
    timers.push_back(std::make_unique<Timer>(Timer{kNever}));
    *event = timers.back().get();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI set_timer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 time)
{
    if (const auto failure = detail::injected_failure("SetTimer"))
        return *failure;
    Timer *timer = find_timer(event);
    if (timer == nullptr || type == TimerPeriodic) {
        ADD_FAILURE() << "SetTimer: not a timer event, or a periodic timer";
        return EFI_INVALID_PARAMETER;
    }
    // The due time is absolute: with now at 500, a time of 300 gives 800. A cancelled timer stays
    // open and still counts in live_events().
    timer->due = type == TimerCancel ? kNever : now + time;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI wait_for_event(UINTN count, EFI_EVENT *events, UINTN *index)
{
    if (const auto failure = detail::injected_failure("WaitForEvent"))
        return *failure;
    UINT64 first = kNever;
    for (UINTN i = 0; i < count; ++i)
        first = std::min(first, signal_time(events[i]));
    // Also reached with a count of 0, with only unarmed timers, or with an empty key queue.
    // Failing here keeps kNever from becoming the clock's value.
    if (first == kNever) {
        ADD_FAILURE() << "WaitForEvent: no event would ever be signalled";
        return EFI_INVALID_PARAMETER;
    }
    // An event may already lie in the past, and the clock must not run backwards: with now at 500
    // and a timer due at 300, now stays 500.
    now = std::max(now, first);
    for (UINTN i = 0; i < count; ++i) {
        // Takes the lowest index signalled by now, not the earliest event: at 500, due times 400
        // and 300 give index 0. The due time is left alone, so a timer stays signalled until
        // SetTimer changes it.
        if (signal_time(events[i]) <= now) {
            *index = i;
            return EFI_SUCCESS;
        }
    }
    return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI close_event(EFI_EVENT event)
{
    if (const auto failure = detail::injected_failure("CloseEvent"))
        return *failure;
    const auto it = std::find_if(timers.begin(), timers.end(),
                                 [event](const auto &t) { return t.get() == event; });
    if (it == timers.end()) {
        ADD_FAILURE() << "CloseEvent of " << event << ", which is not an open event";
        return EFI_INVALID_PARAMETER;
    }
    timers.erase(it);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI stall(UINTN microseconds)
{
    if (const auto failure = detail::injected_failure("Stall"))
        return *failure;
    // Widened before the multiplication; 50 microseconds become 500 units. An injected failure
    // returns earlier and neither moves the clock nor records the call.
    now += static_cast<UINT64>(microseconds) * 10;
    stall_calls.push_back(microseconds);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI read_key_stroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *self, EFI_INPUT_KEY *key)
{
    if (const auto failure = detail::injected_failure("ReadKeyStroke"))
        return *failure;
    if (self != tables().ConIn)
        ADD_FAILURE() << "ReadKeyStroke: This is not ConIn";
    if (keys.empty() || keys.front().arrival > now)
        return EFI_NOT_READY;
    *key = keys.front().key;
    keys.pop_front();
    return EFI_SUCCESS;
}

} // namespace

UINT64 clock_microseconds()
{
    return now / 10;
}

void queue_key(EFI_INPUT_KEY key, UINT64 arrival_microseconds)
{
    // The arrival counts from the reset, not from this call.
    keys.push_back(QueuedKey{key, arrival_microseconds * 10});
}

unsigned live_events()
{
    return static_cast<unsigned>(timers.size());
}

const std::vector<UINTN> &stalls()
{
    return stall_calls;
}

namespace detail {

void reset_events(EFI_SYSTEM_TABLE &st)
{
    now = 0;
    timers.clear();
    keys.clear();
    stall_calls.clear();
    st.BootServices->CreateEvent = create_event;
    st.BootServices->SetTimer = set_timer;
    st.BootServices->WaitForEvent = wait_for_event;
    st.BootServices->CloseEvent = close_event;
    st.BootServices->Stall = stall;
    st.ConIn->ReadKeyStroke = read_key_stroke;
}

} // namespace detail
} // namespace fake_firmware
