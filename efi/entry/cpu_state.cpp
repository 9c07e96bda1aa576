// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/entry/cpu_state.h"

#include "arm/cpu_bits.h"
#include "efi/console/log_printf.h"
#include "efi/entry/cpu_registers.h"
#include "efi/entry/system_table.h"

// Both live in the image's data section, which the firmware loads; the GUID
// is handed to the firmware by address.
__attribute__((section(".data.cpu_state_table_guid"))) const EFI_GUID cpu_state_table_guid =
    ORVEX_EFI_CPU_STATE_TABLE_GUID;
__attribute__((section(".data.cpu_state"))) cpu_state_record *cpu_state = nullptr;

namespace {

bool in_hyp_mode(uint32_t cpsr)
{
    return (cpsr & MODE_MASK) == MODE_HYP;
}

uint32_t system_control_of_mode(uint32_t cpsr)
{
    return in_hyp_mode(cpsr) ? read_hsctlr() : read_sctlr();
}

// The VMSA field of ID_MMFR0 as a signed 4-bit number: 5 and up have the
// long-descriptor format (negative values are refused).
bool has_long_descriptors(uint32_t id_mmfr0)
{
    const uint32_t vmsa = id_mmfr0 & ID_MMFR0_VMSA;
    return vmsa >= 5 && vmsa <= 7;
}

} // namespace

EFI_STATUS check_cpu_and_record_state()
{
    const uint32_t cpsr = read_cpsr();
    const uint32_t sctlr = system_control_of_mode(cpsr);
    log_printf(LOG_INFO "Entering in %s mode with MMU %sabled\n", in_hyp_mode(cpsr) ? "HYP" : "SVC",
               (sctlr & SCTLR_M) != 0 ? "en" : "dis");

    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_STATUS status =
        bs->AllocatePool(EfiLoaderData, sizeof(cpu_state_record), reinterpret_cast<void **>(&cpu_state));
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: allocate_pool() failed\n");
        return status;
    }
    cpu_state->cpsr_at_entry = cpsr;
    cpu_state->sctlr_at_entry = sctlr;

    status = bs->InstallConfigurationTable(&cpu_state_table_guid, cpu_state);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: install_configuration_table() failed\n");
        bs->FreePool(cpu_state);
        return status;
    }

    if (has_long_descriptors(read_id_mmfr0()))
        return EFI_SUCCESS;

    log_printf(LOG_ERROR "ERROR: This LPAE kernel is not supported by your CPU\n");
    bs->InstallConfigurationTable(&cpu_state_table_guid, nullptr);
    bs->FreePool(cpu_state);
    return EFI_UNSUPPORTED;
}

void record_exit_cpu_state()
{
    const uint32_t cpsr = read_cpsr();
    cpu_state->cpsr_at_exit = cpsr;
    cpu_state->sctlr_at_exit = system_control_of_mode(cpsr);
}
