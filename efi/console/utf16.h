// The two halves of a UTF-16 surrogate pair: a high unit, then a low one.
#pragma once

#include <stdint.h>

constexpr bool is_high_surrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
