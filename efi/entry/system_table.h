// The EFI stub's pointer to the firmware's system table. Every firmware
// call of the EFI stub goes through it.
#pragma once

#include "uefi/system_table.h"

extern EFI_SYSTEM_TABLE *system_table;
