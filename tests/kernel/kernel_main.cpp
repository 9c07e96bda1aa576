// The test kernel: reports what the boot image handed over and exits QEMU
// with status 0 when that was sound (r0 = 0, MMU and data cache off, image
// intact and, when r2 holds a tree or tag list, that reported in full),
// 1 otherwise. Mode, masks and the other registers are judged by the host.
#include "boot_info.h"
#include "cpu_registers.h"
#include "crc32.h"
#include "entry_state.h"
#include "report.h"
#include "semihosting.h"

extern "C" const uint8_t _start[];
extern "C" const uint32_t kernel_image_size;

namespace {

constexpr uint32_t kModeMask = 0x1f;
constexpr uint32_t kModeHyp = 0x1a;
constexpr uint32_t kMmuEnable = 1u << 0;
constexpr uint32_t kDataCacheEnable = 1u << 2;

// Processors with the CPUID identification scheme (ARMv7 and some v6).
bool has_cpuid_scheme()
{
    return ((read_midr() >> 16) & 0xf) == 0xf;
}

bool has_generic_timer()
{
    return has_cpuid_scheme() && ((read_id_pfr1() >> 16) & 0xf) != 0;
}

bool has_vmsa()
{
    return has_cpuid_scheme() && (read_id_mmfr0() & 0xf) >= 3;
}

// CRC-32 over the image without its last word, which holds the expected value.
bool image_is_intact()
{
    const uint32_t size = kernel_image_size;
    report_hex("image_size", size);
    if (size < 8 || size % 4) {
        report_text("image_crc", "no size recorded");
        return false;
    }
    const uint32_t expected = *reinterpret_cast<const uint32_t *>(_start + size - 4);
    const uint32_t actual = crc32(_start, size - 4);
    report_hex("image_crc", actual);
    report_hex("image_crc_expected", expected);
    return actual == expected;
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

    semihost_write0("orvex-test-kernel: entered\n");
    report_hex("entry", state->entry);
    report_hex("r0", state->r0);
    report_hex("r1", state->r1);
    report_hex("r2", state->r2);
    report_hex("cpsr", state->cpsr);
    report_hex("midr", read_midr());

    const uint32_t sctlr = read_sctlr();
    report_hex("sctlr", sctlr);
    uint32_t control = sctlr;
    if ((state->cpsr & kModeMask) == kModeHyp) {
        control = read_hsctlr();
        report_hex("hsctlr", control);
        report_hex("hvbar", read_hvbar());
    }
    if (has_vmsa()) {
        report_hex("ttbr0", read_ttbr0());
        report_hex("dacr", read_dacr());
    }
    if (timer) {
        report_hex("cntfrq", read_cntfrq());
        report_hex64("cntpct", ticks);
    }

    bool sound = state->r0 == 0 && !(control & kMmuEnable) && !(control & kDataCacheEnable);
    sound = image_is_intact() && sound;
    sound = boot_info_reported(state->r2) && sound;

    report_text("verdict", sound ? "sound" : "unsound");
    semihost_exit(sound ? 0 : 1);
}
