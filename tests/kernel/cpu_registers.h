// System-register readers (cpu_registers.S).
#pragma once

#include <stdint.h>

extern "C" {
uint32_t read_midr();
uint32_t read_id_pfr1();
uint32_t read_id_mmfr0();
uint32_t read_sctlr();
uint32_t read_ttbr0();
uint32_t read_dacr();
uint32_t read_cntfrq();
uint64_t read_cntpct();
// HYP mode only, like HVBAR below; report_handover_control checks the entry mode before reading
// either.
uint32_t read_hsctlr();
uint32_t read_hvbar();
}
