// The hand-over's r0 and the control register of the entry mode.
#include "handover_control.h"

#include "arm/cpu_bits.h"
#include "cpu_registers.h"
#include "report.h"

bool report_handover_control(const entry_state *state)
{
    const uint32_t sctlr = read_sctlr();
    report_hex("sctlr", sctlr);
    uint32_t control = sctlr;
    if ((state->cpsr & MODE_MASK) == MODE_HYP) {
        control = read_hsctlr();
        report_hex("hsctlr", control);
        report_hex("hvbar", read_hvbar());
    }
    // HSCTLR has the MMU and data-cache bits where SCTLR has them.
    return state->r0 == 0 && (control & (SCTLR_M | SCTLR_C)) == 0;
}
