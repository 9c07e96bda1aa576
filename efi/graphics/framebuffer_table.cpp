// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// The framebuffer record's life as a configuration table.
#include <string.h>

#include "efi/entry/system_table.h"
#include "efi/graphics/framebuffer.h"

__attribute__((section(".data.framebuffer_table_guid"))) const EFI_GUID framebuffer_table_guid =
    ORVEX_EFI_FRAMEBUFFER_TABLE_GUID;

framebuffer_record *create_framebuffer_table()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    framebuffer_record *record;
    if (bs->AllocatePool(EfiRuntimeServicesData, sizeof *record,
                         reinterpret_cast<void **>(&record)) != EFI_SUCCESS)
        return nullptr;
    memset(record, 0, sizeof *record);

    if (bs->InstallConfigurationTable(&framebuffer_table_guid, record) != EFI_SUCCESS) {
        bs->FreePool(record);
        return nullptr;
    }
    return record;
}

// The table is withdrawn before its memory is freed.
void remove_framebuffer_table(framebuffer_record *record)
{
    if (record == nullptr)
        return;
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    bs->InstallConfigurationTable(&framebuffer_table_guid, nullptr);
    bs->FreePool(record);
}
