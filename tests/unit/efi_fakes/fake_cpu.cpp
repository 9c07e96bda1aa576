// The register interface of efi/cpu_registers.h over fake_cpu.
#include "tests/unit/efi_fakes/fake_cpu.h"

#include "efi/entry/cpu_registers.h"

FakeCpu fake_cpu = kSvcCpu;

uint32_t read_cpsr()
{
    return fake_cpu.cpsr;
}

uint32_t read_sctlr()
{
    return fake_cpu.sctlr;
}

uint32_t read_hsctlr()
{
    return fake_cpu.hsctlr;
}

uint32_t read_id_mmfr0()
{
    return fake_cpu.id_mmfr0;
}
