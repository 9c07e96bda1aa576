// The CPU state that the kernel is told about: mode and system control
// register at entry and at exit, published as a configuration table.
#pragma once

#include <stdint.h>

#include "uefi/status.h"
#include "uefi/types.h"

// The configuration table's record, little-endian words.
struct cpu_state_record {
    uint32_t cpsr_at_entry;
    uint32_t sctlr_at_entry; // HSCTLR when entered in HYP mode
    uint32_t cpsr_at_exit;
    uint32_t sctlr_at_exit;  // HSCTLR when left in HYP mode
};

static_assert(sizeof(cpu_state_record) == 16);
static_assert(__builtin_offsetof(cpu_state_record, sctlr_at_entry) == 4);
static_assert(__builtin_offsetof(cpu_state_record, cpsr_at_exit) == 8);
static_assert(__builtin_offsetof(cpu_state_record, sctlr_at_exit) == 12);

extern EFI_GUID ORVEX_EFI_CPU_STATE_TABLE_GUID;

// The installed record; null until check_cpu_and_record_state allocates it.
extern cpu_state_record *cpu_state;

// Prints the entry mode and MMU state, installs the record with the entry
// half filled in, and refuses (EFI_UNSUPPORTED, table removed) a CPU
// without long-descriptor translation tables. On every failure it has
// printed its message and holds nothing.
EFI_STATUS check_cpu_and_record_state();

// Fills the exit half of the record; no firmware call.
void record_exit_cpu_state();
