// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// Initialised data of the image, in its data section: the EFI stub runs
// before anyone zeroes the bss.
#include "efi/memory/runtime_globals.h"

__attribute__((section(".data.runtime_virt_base"))) uint64_t runtime_virt_base = 0x20000000;
__attribute__((section(".data.flat_runtime_mapping"))) uint8_t flat_runtime_mapping = 0;
