// The CPU state that the kernel is told about: mode and system control
// register at entry and at exit, published as a configuration table.
#pragma once

#include "kernel_tables.h"
#include "uefi/status.h"
#include "uefi/types.h"

// ORVEX_EFI_CPU_STATE_TABLE_GUID in the image's data section, where the
// firmware is given it.
extern const EFI_GUID cpu_state_table_guid;

// The installed record; null until check_cpu_and_record_state allocates it.
extern cpu_state_record *cpu_state;

// Prints the entry mode and MMU state, installs the record with the entry
// half filled in, and refuses (EFI_UNSUPPORTED, table removed) a CPU
// without long-descriptor translation tables. On every failure it has
// printed its message and holds nothing.
EFI_STATUS check_cpu_and_record_state();

// Fills the exit half of the record; no firmware call.
void record_exit_cpu_state();
