// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/handover/pci_bus_master.h"

#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "pci/config_space.h"
#include "uefi/pci_io.h"

namespace {

EFI_PCI_IO_PROTOCOL *pci_io_of(EFI_HANDLE handle)
{
    EFI_GUID guid = EFI_PCI_IO_PROTOCOL_GUID;
    VOID *pci;
    if (system_table->BootServices->HandleProtocol(handle, &guid, &pci) != EFI_SUCCESS)
        return nullptr;
    return static_cast<EFI_PCI_IO_PROTOCOL *>(pci);
}

bool read_config_word(EFI_PCI_IO_PROTOCOL *pci, uint32_t offset, uint16_t *word)
{
    return pci->Pci.Read(pci, EfiPciIoWidthUint16, offset, 1, word) == EFI_SUCCESS;
}

// Devices off bus 0 lose their drivers, except VGA-compatible displays,
// which keep the console alive.
void disconnect_devices_off_bus_0(EFI_HANDLE *handles, UINTN count)
{
    for (UINTN i = 0; i < count; i++) {
        EFI_PCI_IO_PROTOCOL *pci = pci_io_of(handles[i]);
        if (pci == nullptr)
            continue;
        UINTN segment, bus, device, function;
        if (pci->GetLocation(pci, &segment, &bus, &device, &function) != EFI_SUCCESS || bus == 0)
            continue;
        uint16_t class_word;
        if (!read_config_word(pci, PCI_CLASS_WORD_OFFSET, &class_word) ||
            class_word == PCI_CLASS_DISPLAY_VGA)
            continue;
        system_table->BootServices->DisconnectController(handles[i], nullptr, nullptr);
    }
}

// A bridge without Bus Master Enable forwards no transaction that a
// device behind it starts.
void stop_bridge_bus_mastering(EFI_HANDLE *handles, UINTN count)
{
    for (UINTN i = 0; i < count; i++) {
        EFI_PCI_IO_PROTOCOL *pci = pci_io_of(handles[i]);
        if (pci == nullptr)
            continue;
        uint16_t class_word, command;
        if (!read_config_word(pci, PCI_CLASS_WORD_OFFSET, &class_word) ||
            class_word != PCI_CLASS_BRIDGE_PCI)
            continue;
        if (!read_config_word(pci, PCI_COMMAND_OFFSET, &command) ||
            (command & PCI_COMMAND_BUS_MASTER) == 0)
            continue;
        command &= static_cast<uint16_t>(~PCI_COMMAND_BUS_MASTER);
        if (pci->Pci.Write(pci, EfiPciIoWidthUint16, PCI_COMMAND_OFFSET, 1, &command) != EFI_SUCCESS)
            log_printf(LOG_ERROR "ERROR: Failed to disable PCI busmastering\n");
    }
}

} // namespace

void disable_bridge_bus_mastering()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_GUID guid = EFI_PCI_IO_PROTOCOL_GUID;

    UINTN size = 0;
    EFI_STATUS status = bs->LocateHandle(ByProtocol, &guid, nullptr, &size, nullptr);
    if (status == EFI_SUCCESS || status == EFI_NOT_FOUND)
        return;
    if (status != EFI_BUFFER_TOO_SMALL) {
        log_printf(LOG_ERROR "ERROR: Failed to locate PCI I/O handles'\n");
        return;
    }

    EFI_HANDLE *pci_handle;
    if (bs->AllocatePool(EfiLoaderData, size, reinterpret_cast<VOID **>(&pci_handle)) !=
        EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to allocate memory for 'pci_handle'\n");
        return;
    }
    const UINTN allocated = size;
    if (bs->LocateHandle(ByProtocol, &guid, nullptr, &size, pci_handle) != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to locate PCI I/O handles'\n");
        bs->FreePool(pci_handle);
        return;
    }
    // A size beyond the buffer cannot be true; the buffer bounds the passes.
    if (size > allocated)
        size = allocated;

    const UINTN count = size / sizeof(EFI_HANDLE);
    disconnect_devices_off_bus_0(pci_handle, count);
    stop_bridge_bus_mastering(pci_handle, count);
    bs->FreePool(pci_handle);
}
