// The CPU check at entry and the CPU-state record for the kernel.
#include <gtest/gtest.h>

#include "efi/entry/cpu_state.h"
#include "tests/unit/efi_fakes/boot_firmware.h"
#include "tests/unit/efi_fakes/fake_cpu.h"

namespace {

using fake_firmware::console_text_utf8;

// The low five bits of the CPSR hold the mode: 0x13 is SVC, 0x1a is HYP and 0x1f is System. The
// other bits are the same in all three.
constexpr uint32_t kSvc = 0x600001d3, kHyp = 0x600001da, kSystem = 0x600001df;
// The lowest four bits are the VMSA field; 5 is the smallest value that the check accepts.
constexpr uint32_t kLpae = 0x10201105;

class CpuStateTest : public ::testing::Test {
protected:
    // Also called by the tests themselves at the start of each table row, since the framework runs
    // it only once per test.
    void SetUp() override
    {
        reset_stub_and_boot_services();
    }

    // Asks the fake firmware for the table, not the stub's own pointer, so it shows what a kernel
    // would find. Null means that no table is installed.
    static cpu_state_record *installed()
    {
        return static_cast<cpu_state_record *>(
            fake_firmware::config_table(ORVEX_EFI_CPU_STATE_TABLE_GUID));
    }
};

// The mode line names the entry mode and the MMU bit of that mode's system
// control register, and the installed record holds both registers.
TEST_F(CpuStateTest, RecordsTheEntryModeAndItsControlRegister)
{
    // The FakeCpu values are the CPSR, the control register used in SVC mode, the one used in HYP
    // mode, and ID_MMFR0. Bit 0 of a control register is the MMU enable, and the two registers of
    // each row differ in it, so reading the wrong one changes the line as well as the record.
    // System mode counts as SVC.
    struct Case {
        FakeCpu cpu;
        const char *line;
        uint32_t recorded_sctlr;
    } cases[] = {
        {{kSvc, 0x00c50078, 0x30c51879, kLpae}, "EFI stub: Entering in SVC mode with MMU disabled\n", 0x00c50078},
        {{kSvc, 0x00c5187d, 0, kLpae}, "EFI stub: Entering in SVC mode with MMU enabled\n", 0x00c5187d},
        {{kHyp, 0x00c50078, 0x30c51879, kLpae}, "EFI stub: Entering in HYP mode with MMU enabled\n", 0x30c51879},
        {{kHyp, 0x00c5187d, 0x30c51878, kLpae}, "EFI stub: Entering in HYP mode with MMU disabled\n", 0x30c51878},
        {{kSystem, 0x00c5187d, 0x30c51878, kLpae}, "EFI stub: Entering in SVC mode with MMU enabled\n", 0x00c5187d},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        fake_cpu = c.cpu;
        ASSERT_EQ(check_cpu_and_record_state(), EFI_SUCCESS);
        EXPECT_EQ(console_text_utf8(), c.line);
        ASSERT_NE(installed(), nullptr);
        // The stub must keep pointing at the installed record itself: what it writes later, at
        // exit, has to show up in the table.
        EXPECT_EQ(installed(), cpu_state);
        EXPECT_EQ(cpu_state->cpsr_at_entry, c.cpu.cpsr);
        EXPECT_EQ(cpu_state->sctlr_at_entry, c.recorded_sctlr);
        const auto pools = fake_firmware::live_pools();
        // The record is the only allocation left. This has to stop the test on failure, because
        // pools[0] is read next.
        ASSERT_EQ(pools.size(), 1u);
        EXPECT_EQ(pools[0].size, 16u);
        EXPECT_EQ(pools[0].type, EfiLoaderData);
    }
}

// Only a VMSA field of 5, 6 or 7 has long-descriptor tables; any other
// value is refused after the mode line, and the table is withdrawn.
TEST_F(CpuStateTest, RefusesCpusWithoutLongDescriptors)
{
    for (uint32_t vmsa = 0; vmsa < 16; vmsa++) {
        SCOPED_TRACE(vmsa);
        SetUp();
        // Replaces only the lowest four bits; with 5 the value equals kLpae.
        fake_cpu.id_mmfr0 = 0x10201100 | vmsa;
        const bool accepted = vmsa >= 5 && vmsa <= 7;
        EXPECT_EQ(check_cpu_and_record_state(), accepted ? EFI_SUCCESS : EFI_UNSUPPORTED);
        const std::string text = console_text_utf8();
        // Position 0 means that the mode line comes first, even when the CPU is then refused.
        EXPECT_EQ(text.find("EFI stub: Entering in SVC mode"), 0u);
        // Compares two truth values: the error must appear when the CPU is refused and must be
        // absent when it is accepted.
        EXPECT_EQ(text.find("EFI stub: ERROR: This LPAE kernel is not supported by your CPU\n") !=
                      std::string::npos,
                  !accepted);
        EXPECT_EQ(installed() != nullptr, accepted);
        EXPECT_EQ(fake_firmware::live_pools().size(), accepted ? 1u : 0u);
    }
}

// A failed allocation or installation is reported and leaves nothing.
TEST_F(CpuStateTest, FirmwareFailuresLeaveNothing)
{
    struct Case {
        const char *service;
        const char *message;
    } cases[] = {
        {"AllocatePool", "EFI stub: ERROR: allocate_pool() failed\n"},
        {"InstallConfigurationTable", "EFI stub: ERROR: install_configuration_table() failed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        SetUp();
        // Only the first call of the service fails, and its status must come back unchanged from
        // the check.
        fake_firmware::fail_call(c.service, 1, EFI_OUT_OF_RESOURCES);
        EXPECT_EQ(check_cpu_and_record_state(), EFI_OUT_OF_RESOURCES);
        EXPECT_NE(console_text_utf8().find(c.message), std::string::npos);
        EXPECT_EQ(installed(), nullptr);
        // When the installation fails, the record has already been allocated, so an empty list
        // shows that it was released again.
        EXPECT_TRUE(fake_firmware::live_pools().empty());
    }
}

// Each half of the record uses the control register of its own mode.
TEST_F(CpuStateTest, ExitHalfFollowsTheExitMode)
{
    struct Case {
        uint32_t entry_cpsr, exit_cpsr;
        uint32_t entry_sctlr, exit_sctlr;
    } cases[] = {
        {kSvc, kHyp, 0x1111, 0x2222},
        {kHyp, kSvc, 0x2222, 0x1111},
    };
    for (const Case &c : cases) {
        SetUp();
        // Both registers keep these values throughout; only the mode changes before the exit half
        // is recorded. Entering in SVC and leaving in HYP must therefore give 0x1111 and then
        // 0x2222.
        fake_cpu = FakeCpu{c.entry_cpsr, 0x1111, 0x2222, kLpae};
        // Has to succeed first, since it sets up the record that the exit half is written into.
        ASSERT_EQ(check_cpu_and_record_state(), EFI_SUCCESS);
        fake_cpu.cpsr = c.exit_cpsr;
        record_exit_cpu_state();
        // Read after the exit half was recorded, so this also shows that the entry half was not
        // overwritten.
        EXPECT_EQ(cpu_state->cpsr_at_entry, c.entry_cpsr);
        EXPECT_EQ(cpu_state->sctlr_at_entry, c.entry_sctlr);
        EXPECT_EQ(cpu_state->cpsr_at_exit, c.exit_cpsr);
        EXPECT_EQ(cpu_state->sctlr_at_exit, c.exit_sctlr);
    }
}

} // namespace
