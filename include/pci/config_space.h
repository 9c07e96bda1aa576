// Words of a PCI function's configuration-space header that the EFI stub
// reads and writes (16 bits each, little-endian).
#pragma once

#include <stdint.h>

constexpr uint32_t PCI_COMMAND_OFFSET = 0x04;
constexpr uint16_t PCI_COMMAND_BUS_MASTER = 0x0004;

// Subclass in the low byte, base class in the high byte.
constexpr uint32_t PCI_CLASS_WORD_OFFSET = 0x0a;
constexpr uint16_t PCI_CLASS_DISPLAY_VGA = 0x0300;
constexpr uint16_t PCI_CLASS_BRIDGE_PCI = 0x0604;
