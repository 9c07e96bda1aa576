// The CPU registers that the EFI stub reads. The image reads the real
// registers; unit tests link a fake instead.
#pragma once

#include <stdint.h>

constexpr uint32_t kCpsrModeMask = 0x1f;
constexpr uint32_t kCpsrModeHyp = 0x1a;
constexpr uint32_t kSctlrMmuEnable = 0x1;

uint32_t read_cpsr();
uint32_t read_sctlr();
uint32_t read_hsctlr();
uint32_t read_id_mmfr0();
