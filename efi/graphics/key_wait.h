// Waiting for a key on the firmware console, with a time limit.
#pragma once

#include <stdint.h>

#include "uefi/simple_text_input.h"
#include "uefi/status.h"

// EFI_TIMEOUT when no key arrives within the time; otherwise the status of
// reading the key into *key. EFI_UNSUPPORTED without console input; the
// status of a failed event call.
EFI_STATUS wait_for_key_or_timeout(uint32_t microseconds, EFI_INPUT_KEY *key);
