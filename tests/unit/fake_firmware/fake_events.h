// Console input, timer events and Stall of the fake firmware, on a fake
// clock: nothing waits in real time. Installed by reset_graphics_firmware()
// (fake_graphics.h).
//
// - ConIn->ReadKeyStroke hands out the queued keys whose arrival time has
//   come, in queue order; EFI_NOT_READY otherwise.
// - CreateEvent makes an event (EVT_TIMER only); SetTimer(TimerRelative, t)
//   arms it t units of 100 ns after now; CloseEvent ends it.
// - WaitForEvent moves the clock to the moment the first of its events is
//   signalled (ConIn->WaitForKey: a key has arrived; a timer: its time has
//   come) and gives that event's index, the lowest one at a tie. A wait
//   that no event can end fails the test and returns EFI_INVALID_PARAMETER.
// - Stall(us) moves the clock and is recorded.
// Failures are injected with fail_call() under the member names.
#pragma once

#include <vector>

#include "uefi/simple_text_input.h"

namespace fake_firmware {

// The fake clock since reset, in microseconds.
UINT64 clock_microseconds();

// A key that becomes readable once the clock reaches arrival.
void queue_key(EFI_INPUT_KEY key, UINT64 arrival_microseconds);

// Events created and not yet closed.
unsigned live_events();

// Microseconds of each successful Stall call, in order.
const std::vector<UINTN> &stalls();

} // namespace fake_firmware
