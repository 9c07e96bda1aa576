// PCI I/O devices and DisconnectController of the fake firmware.
#include "tests/unit/fake_firmware/fake_pci_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "pci/config_space.h"
#include "tests/unit/fake_firmware/fake_firmware_internal.h"
#include "uefi/pci_io.h"

namespace fake_firmware {
namespace {

struct Device {
    EFI_PCI_IO_PROTOCOL protocol;
    UINTN index;
    PciDevice settings;
    uint8_t config[256];
    bool lost;
};

// A deque keeps every device at its address: the address is the handle.
std::deque<Device> devices;
std::vector<EFI_HANDLE> disconnected;
EFI_HANDLE_PROTOCOL handle_protocol_of_base;

Device *device_of_protocol(EFI_PCI_IO_PROTOCOL *self)
{
    for (Device &d : devices) {
        if (&d.protocol == self)
            return &d;
    }
    ADD_FAILURE() << "PCI I/O member called with an unknown protocol instance";
    return nullptr;
}

Device *device_of_handle(EFI_HANDLE handle)
{
    for (Device &d : devices) {
        if (static_cast<EFI_HANDLE>(&d) == handle)
            return &d;
    }
    return nullptr;
}

EFI_STATUS EFIAPI get_location(EFI_PCI_IO_PROTOCOL *self, UINTN *segment, UINTN *bus,
                               UINTN *device, UINTN *function)
{
    if (const auto failure = detail::injected_failure("GetLocation"))
        return *failure;
    Device *d = device_of_protocol(self);
    if (d == nullptr)
        return EFI_INVALID_PARAMETER;
    *segment = 0;
    *bus = d->settings.bus;
    *device = d->index;
    *function = 0;
    return EFI_SUCCESS;
}

// The bytes that an access covers, or 0 when it is not one the fake serves.
size_t access_bytes(EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count)
{
    if (width > EfiPciIoWidthUint32)
        return 0;
    const size_t bytes = (size_t{1} << width) * count;
    return offset + bytes <= sizeof(Device::config) ? bytes : 0;
}

EFI_STATUS EFIAPI pci_read(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_WIDTH width,
                           UINT32 offset, UINTN count, VOID *buffer)
{
    if (const auto failure = detail::injected_failure("Pci.Read"))
        return *failure;
    Device *d = device_of_protocol(self);
    const size_t bytes = access_bytes(width, offset, count);
    if (d == nullptr || bytes == 0 || buffer == nullptr)
        return EFI_INVALID_PARAMETER;
    std::memcpy(buffer, d->config + offset, bytes);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI pci_write(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_WIDTH width,
                            UINT32 offset, UINTN count, VOID *buffer)
{
    if (const auto failure = detail::injected_failure("Pci.Write"))
        return *failure;
    Device *d = device_of_protocol(self);
    const size_t bytes = access_bytes(width, offset, count);
    if (d == nullptr || bytes == 0 || buffer == nullptr)
        return EFI_INVALID_PARAMETER;
    std::memcpy(d->config + offset, buffer, bytes);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI disconnect_controller(EFI_HANDLE controller, EFI_HANDLE, EFI_HANDLE)
{
    disconnected.push_back(controller);
    if (const auto failure = detail::injected_failure("DisconnectController"))
        return *failure;
    if (Device *d = device_of_handle(controller); d != nullptr && d->settings.loses_protocol_on_disconnect)
        d->lost = true;
    return EFI_SUCCESS;
}

bool is_pci_io(const EFI_GUID *guid)
{
    return guid != nullptr && std::memcmp(guid, &EFI_PCI_IO_PROTOCOL_GUID, sizeof *guid) == 0;
}

// HandleProtocol as the base fake answers it, except for a device that has
// lost its protocol.
EFI_STATUS EFIAPI handle_protocol(EFI_HANDLE handle, EFI_GUID *guid, VOID **interface)
{
    const Device *d = device_of_handle(handle);
    if (d != nullptr && d->lost && is_pci_io(guid)) {
        if (const auto failure = detail::injected_failure("HandleProtocol"))
            return *failure;
        return EFI_UNSUPPORTED;
    }
    return handle_protocol_of_base(handle, guid, interface);
}

void store_word(uint8_t *config, uint32_t offset, uint16_t word)
{
    config[offset] = static_cast<uint8_t>(word);
    config[offset + 1] = static_cast<uint8_t>(word >> 8);
}

} // namespace

void reset_pci_io()
{
    devices.clear();
    disconnected.clear();
    EFI_BOOT_SERVICES &bs = *tables().BootServices;
    if (bs.HandleProtocol != handle_protocol)
        handle_protocol_of_base = bs.HandleProtocol;
    bs.HandleProtocol = handle_protocol;
    bs.DisconnectController = disconnect_controller;
    detail::register_service("GetLocation");
    detail::register_service("Pci.Read");
    detail::register_service("Pci.Write");
}

EFI_HANDLE add_pci_device(const PciDevice &settings)
{
    Device &d = devices.emplace_back();
    d.protocol = EFI_PCI_IO_PROTOCOL{};
    FAKE_UNEXPECTED_SLOT(d.protocol, PollMem);
    FAKE_UNEXPECTED_SLOT(d.protocol, PollIo);
    FAKE_UNEXPECTED_SLOT(d.protocol, Mem.Read);
    FAKE_UNEXPECTED_SLOT(d.protocol, Mem.Write);
    FAKE_UNEXPECTED_SLOT(d.protocol, Io.Read);
    FAKE_UNEXPECTED_SLOT(d.protocol, Io.Write);
    FAKE_UNEXPECTED_SLOT(d.protocol, CopyMem);
    FAKE_UNEXPECTED_SLOT(d.protocol, Map);
    FAKE_UNEXPECTED_SLOT(d.protocol, Unmap);
    FAKE_UNEXPECTED_SLOT(d.protocol, AllocateBuffer);
    FAKE_UNEXPECTED_SLOT(d.protocol, FreeBuffer);
    FAKE_UNEXPECTED_SLOT(d.protocol, Flush);
    FAKE_UNEXPECTED_SLOT(d.protocol, Attributes);
    FAKE_UNEXPECTED_SLOT(d.protocol, GetBarAttributes);
    FAKE_UNEXPECTED_SLOT(d.protocol, SetBarAttributes);
    d.protocol.Pci.Read = pci_read;
    d.protocol.Pci.Write = pci_write;
    d.protocol.GetLocation = get_location;
    d.index = devices.size() - 1;
    d.settings = settings;
    std::memset(d.config, 0xff, sizeof d.config);
    store_word(d.config, PCI_CLASS_WORD_OFFSET, settings.class_word);
    store_word(d.config, PCI_COMMAND_OFFSET, settings.command);
    d.lost = false;
    EFI_HANDLE handle = &d;
    add_protocol(handle, EFI_PCI_IO_PROTOCOL_GUID, &d.protocol);
    return handle;
}

uint16_t pci_command(EFI_HANDLE handle)
{
    const Device *d = device_of_handle(handle);
    if (d == nullptr) {
        ADD_FAILURE() << "pci_command: no such device";
        return 0;
    }
    return static_cast<uint16_t>(d->config[PCI_COMMAND_OFFSET] | d->config[PCI_COMMAND_OFFSET + 1] << 8);
}

const std::vector<EFI_HANDLE> &disconnected_controllers()
{
    return disconnected;
}

} // namespace fake_firmware
