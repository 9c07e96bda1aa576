// The opening of a test kernel's report: the banner the host looks for,
// then the entry address and the registers the kernel was entered with.
#pragma once

#include "entry_state.h"

void report_entry(const entry_state *state);
