// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/memory/mem_reserve_list.h"

#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"

void publish_mem_reserve_list()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    mem_reserve_list_header *header;
    if (bs->AllocatePool(EfiLoaderData, sizeof *header, reinterpret_cast<void **>(&header)) !=
        EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to allocate memreserve entry!\n");
        return;
    }
    *header = mem_reserve_list_header{0, 0, 0};

    if (bs->InstallConfigurationTable(&ORVEX_EFI_MEM_RESERVE_LIST_GUID, header) != EFI_SUCCESS)
        log_printf(LOG_ERROR "ERROR: Failed to install memreserve config table!\n");
}
