// The CPU registers that the EFI stub reads. The image reads the real
// registers; unit tests link a fake instead.
#pragma once

#include <stdint.h>

uint32_t read_cpsr();
uint32_t read_sctlr();
uint32_t read_hsctlr();
uint32_t read_id_mmfr0();
