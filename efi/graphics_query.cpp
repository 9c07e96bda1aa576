// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/graphics_query.h"

#include "efi/system_table.h"

bool query_mode_info(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, UINT32 mode,
                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info)
{
    UINTN size;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *copy;
    if (gop->QueryMode(gop, mode, &size, &copy) != EFI_SUCCESS)
        return false;
    *info = *copy;
    system_table->BootServices->FreePool(copy);
    return true;
}
