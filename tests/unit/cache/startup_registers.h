// The registers in which the start-up code calls its cache and MMU
// routines, and what came back: the routines may change only scratch
// registers and must keep r4 (the destination), r6 to r8, r10, r11 and sp.
#pragma once

#include <cstdint>

struct StartupRegisters {
    uint32_t r0, r1, r4, r5;    // in
    uint32_t result;            // r0 after the call
    uint32_t kept_r4, kept_r6, kept_r7, kept_r8, kept_r10, kept_r11;
    int32_t sp_change;
};

static_assert(sizeof(StartupRegisters) == 48, "call_startup_routine.S reads and writes it");

extern "C" void call_startup_routine(StartupRegisters* registers, const void* routine);

// Calls routine with r0, r1, r4 and r5 as given.
inline StartupRegisters call_startup_routine(uint32_t r0, uint32_t r1, uint32_t r4, uint32_t r5,
                                             const void* routine)
{
    StartupRegisters registers{r0, r1, r4, r5, 0, 0, 0, 0, 0, 0, 0, 0};
    call_startup_routine(&registers, routine);
    return registers;
}

// Whether the registers that the routine must keep came back as they went in.
inline bool kept_startup_registers(const StartupRegisters& r)
{
    return r.kept_r4 == r.r4 && r.kept_r6 == 0x66666666u && r.kept_r7 == 0x77777777u &&
           r.kept_r8 == 0x88888888u && r.kept_r10 == 0xaaaaaaaau && r.kept_r11 == 0xbbbbbbbbu &&
           r.sp_change == 0;
}
