// Character classes of the bytes 0 to 255, read as ISO 8859-1. The EFI stub's
// command-line code and the number parser test bytes against these bits.
#pragma once

#include <stdint.h>

constexpr uint8_t kCharUpper = 0x01;
constexpr uint8_t kCharLower = 0x02;
constexpr uint8_t kCharDigit = 0x04;
constexpr uint8_t kCharControl = 0x08;
constexpr uint8_t kCharPunct = 0x10;
constexpr uint8_t kCharSpace = 0x20;
constexpr uint8_t kCharHexLetter = 0x40;
constexpr uint8_t kCharHardSpace = 0x80;

// Hidden, so that code running before the GOT fix-up reaches it PC-relatively.
extern __attribute__((visibility("hidden"))) const uint8_t char_class_table[256];

inline bool char_has_class(char c, uint8_t classes)
{
    return (char_class_table[static_cast<uint8_t>(c)] & classes) != 0;
}
