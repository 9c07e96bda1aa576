// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// Null in the image; the entry point stores the firmware's table here first.
// It lives in the data section, which the image carries, since the EFI stub
// runs before anyone zeroes the bss.
#include "efi/entry/system_table.h"

__attribute__((section(".data.system_table"))) EFI_SYSTEM_TABLE *system_table = nullptr;
