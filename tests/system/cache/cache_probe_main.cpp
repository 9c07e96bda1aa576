// Cache probe: the test kernel for the cache and MMU checks. It reports what
// the boot image left behind (entry registers, SCTLR, and the translation or
// protection-unit registers that show which cache routine ran), writes the
// 16 KiB below its entry, where the identity map lies, to the host file
// "page_table.bin", and exits QEMU with status 0 when the hand-over was
// sound (r0 = 0, MMU or protection unit and data cache off, image intact).
#include "arm/cpu_bits.h"
#include "tests/kernel/cpu_registers.h"
#include "tests/kernel/entry_state.h"
#include "tests/kernel/image_check.h"
#include "tests/kernel/report.h"
#include "tests/kernel/semihosting.h"

extern "C" {
uint32_t read_mpu_region7();
uint32_t read_mpu_data_cacheable();
uint32_t read_mpu_bufferable();
uint32_t read_mpu_data_access();
}

namespace {

constexpr uint32_t kTableSize = 0x4000;

// ARM940T and ARM946E-S: a protection unit instead of an MMU.
bool has_protection_unit(uint32_t midr)
{
    return (midr & 0xff00ff00) == 0x41009400;
}

}  // namespace

void kernel_main(const entry_state *state)
{
    semihost_write0("orvex-cache-probe: entered\n");
    report_hex("entry", state->entry);
    report_hex("r0", state->r0);
    const uint32_t midr = read_midr();
    report_hex("midr", midr);
    const uint32_t sctlr = read_sctlr();
    report_hex("sctlr", sctlr);

    bool sound = state->r0 == 0 && !(sctlr & SCTLR_M) && !(sctlr & SCTLR_C);
    if (has_protection_unit(midr)) {
        report_hex("mpu_region7", read_mpu_region7());
        report_hex("mpu_data_cacheable", read_mpu_data_cacheable());
        report_hex("mpu_bufferable", read_mpu_bufferable());
        report_hex("mpu_data_access", read_mpu_data_access());
    } else {
        report_hex("ttbr0", read_ttbr0());
        report_hex("dacr", read_dacr());
        const uint32_t table = (state->entry - kTableSize) & ~(kTableSize - 1);
        report_hex("table", table);
        sound = semihost_write_file("page_table.bin", reinterpret_cast<const void *>(table),
                                    kTableSize) && sound;
    }
    sound = image_is_intact() && sound;

    report_text("verdict", sound ? "sound" : "unsound");
    semihost_exit(sound ? 0 : 1);
}
