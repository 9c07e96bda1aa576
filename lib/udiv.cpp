// Unsigned 32-bit division for the ARM run-time ABI: the only division
// helpers in the image. Shift-and-subtract, so no instruction or routine of
// its own is needed; a zero divisor goes to __aeabi_idiv0.
//
// Runs before the GOT fix-up (the EFI stub calls it): no GOT use,
// proved by the build's relocation check.
#include <stdint.h>

#include "lib_name.h"

extern "C" int LIB_NAME(__aeabi_idiv0)(int);

namespace {

struct quotient_remainder {
    uint32_t quotient;
    uint32_t remainder;
};

quotient_remainder divide(uint32_t n, uint32_t d)
{
    quotient_remainder r{0, 0};
    for (int bit = 31; bit >= 0; --bit) {
        r.remainder = (r.remainder << 1) | ((n >> bit) & 1u);
        if (r.remainder >= d) {
            r.remainder -= d;
            r.quotient |= 1u << bit;
        }
    }
    return r;
}

}

extern "C" {

uint32_t LIB_NAME(__aeabi_uidiv)(uint32_t n, uint32_t d)
{
    if (d == 0)
        return static_cast<uint32_t>(LIB_NAME(__aeabi_idiv0)(0));
    return divide(n, d).quotient;
}

// Returns the quotient in r0 and the remainder in r1: a 64-bit result in
// the ABI's registers, low word first.
uint64_t LIB_NAME(__aeabi_uidivmod)(uint32_t n, uint32_t d)
{
    if (d == 0)
        return static_cast<uint32_t>(LIB_NAME(__aeabi_idiv0)(0));
    const quotient_remainder r = divide(n, d);
    return (static_cast<uint64_t>(r.remainder) << 32) | r.quotient;
}

}
