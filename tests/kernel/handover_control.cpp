// The hand-over's r0 and the control register of the entry mode.
#include "handover_control.h"

#include "cpu_registers.h"
#include "report.h"

namespace {

constexpr uint32_t kModeMask = 0x1f;
constexpr uint32_t kModeHyp = 0x1a;
constexpr uint32_t kMmuEnable = 1u << 0;
constexpr uint32_t kDataCacheEnable = 1u << 2;

}  // namespace

bool report_handover_control(const entry_state *state)
{
    const uint32_t sctlr = read_sctlr();
    report_hex("sctlr", sctlr);
    uint32_t control = sctlr;
    if ((state->cpsr & kModeMask) == kModeHyp) {
        control = read_hsctlr();
        report_hex("hsctlr", control);
        report_hex("hvbar", read_hvbar());
    }
    return state->r0 == 0 && (control & (kMmuEnable | kDataCacheEnable)) == 0;
}
