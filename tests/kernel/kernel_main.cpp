// The test kernel: reports what the boot image handed over and exits QEMU
// with status 0 when that was sound (r0 = 0, MMU and data cache off, image
// intact and, when r2 holds a tree or tag list, that reported in full),
// 1 otherwise. Mode, masks and the other registers are judged by the host.
#include "arm/cpu_bits.h"
#include "boot_info.h"
#include "cpu_registers.h"
#include "entry_report.h"
#include "handover_control.h"
#include "image_check.h"
#include "report.h"

namespace {

// Processors with the CPUID identification scheme (ARMv7 and some v6).
bool has_cpuid_scheme()
{
    return ((read_midr() >> 16) & 0xf) == 0xf;
}

bool has_generic_timer()
{
    return has_cpuid_scheme() && (read_id_pfr1() & ID_PFR1_GENERIC_TIMER) != 0;
}

bool has_vmsa()
{
    return has_cpuid_scheme() && (read_id_mmfr0() & ID_MMFR0_VMSA) >= 3;
}

bool boot_info_reported(uint32_t r2)
{
    if (is_device_tree(r2))
        return report_device_tree(r2);
    if (is_tag_list(r2))
        return report_tag_list(r2);
    report_text("boot_info", r2 ? "unknown" : "null");
    return true;
}

}  // namespace

void kernel_main(const entry_state *state)
{
    const bool timer = has_generic_timer();
    const uint64_t ticks = timer ? read_cntpct() : 0;

    report_entry(state);
    report_hex("midr", read_midr());

    bool sound = report_handover_control(state);
    if (has_vmsa()) {
        report_hex("ttbr0", read_ttbr0());
        report_hex("dacr", read_dacr());
    }
    if (timer) {
        report_hex("cntfrq", read_cntfrq());
        report_hex64("cntpct", ticks);
    }

    sound = image_is_intact() && sound;
    sound = boot_info_reported(state->r2) && sound;
    sound = dump_requested_memory(state->r2) && sound;
    report_verdict(sound);
}
