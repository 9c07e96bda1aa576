// The control registers at the kernel entry, as every test kernel that
// judges the hand-over reads them.
#pragma once

#include "entry_state.h"

// Reports SCTLR, and HSCTLR and HVBAR after an entry in HYP mode; true when
// r0 = 0 and the MMU and data cache of the entry mode are off.
bool report_handover_control(const entry_state *state);
