// Runs before the GOT fix-up: no GOT use (see include/no_got.h).
//
// Arguments are compared by exact, case-sensitive name; every argument that
// is not the EFI stub's belongs to the kernel and is passed over silently
// ("nokaslr" among them: it is accepted and changes nothing).
#include "efi/cmdline/boot_options.h"

#include <string.h>

#include "efi/cmdline/load_options.h"
#include "efi/cmdline/option_text.h"
#include "efi/cmdline/video_option.h"
#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"

// The flags sit in the data section: the EFI stub runs before anything
// clears the bss.
__attribute__((section(".data.no_initrd"))) uint8_t no_initrd = 0;
__attribute__((section(".data.no_virtual_map"))) uint8_t no_virtual_map = 0;
__attribute__((section(".data.early_pci_dma_off"))) uint8_t early_pci_dma_off = 0;

namespace {

constexpr int32_t kQuietThreshold = 4;
constexpr int32_t kDebugThreshold = 10;

void apply_efi_list(const char *list)
{
    no_virtual_map = option_list_has(list, "novamap") ? 1 : 0;
    if (option_list_has(list, "disable_early_pci_dma"))
        early_pci_dma_off = 1;
    if (option_list_has(list, "no_disable_early_pci_dma"))
        early_pci_dma_off = 0;
    if (option_list_has(list, "debug"))
        log_threshold = kDebugThreshold;
}

// Acts on one argument; false when it ends the parse.
bool apply_argument(const char *name, const char *value)
{
    if (strcmp(name, "--") == 0 && value == nullptr)
        return false;
    if (strcmp(name, "quiet") == 0)
        log_threshold = kQuietThreshold;
    else if (strcmp(name, "noinitrd") == 0)
        no_initrd = 1;
    else if (strcmp(name, "efi") == 0 && value != nullptr)
        apply_efi_list(value);
    else if (strcmp(name, "video") == 0 && value != nullptr && strncmp(value, "efifb:", 6) == 0)
        parse_video_option(value + 6);
    return true;
}

}

EFI_STATUS parse_boot_options(const char *cmdline)
{
    if (cmdline == nullptr)
        return EFI_SUCCESS;

    const size_t length = strnlen(cmdline, kCommandLineMaxBytes);
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    void *buffer;
    const EFI_STATUS status = bs->AllocatePool(EfiLoaderData, length + 1, &buffer);
    if (status != EFI_SUCCESS)
        return status;
    char *copy = static_cast<char *>(buffer);
    memcpy(copy, cmdline, length);
    copy[length] = '\0';

    char *p = skip_white_space(copy);
    while (*p != '\0') {
        char *name;
        char *value;
        p = split_next_arg(p, &name, &value);
        if (!apply_argument(name, value))
            break;
    }

    bs->FreePool(copy);
    return EFI_SUCCESS;
}
