// The random seed handed to the kernel as a configuration table.
#pragma once

#include "kernel_tables.h"
#include "uefi/status.h"

// Installs a record of kRngSeedFreshBytes fresh bytes followed by the
// earlier record's seed (when it holds at most kRngSeedMaxKept bytes), then
// wipes and frees the earlier record it took over. EFI_SUCCESS when the new
// record is installed; otherwise the failing step's status, nothing new
// installed and the earlier record untouched. The caller ignores the status.
EFI_STATUS install_rng_seed_table();
