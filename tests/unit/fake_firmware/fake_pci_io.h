// PCI functions of the fake firmware, each a handle with an
// EFI_PCI_IO_PROTOCOL (through add_protocol, so LocateHandle and
// HandleProtocol find it) and a 256-byte configuration space that holds
// its class word and command word.
//
// - GetLocation gives segment 0, the device's bus, its index as device
//   number and function 0.
// - Pci.Read and Pci.Write move Uint8, Uint16 and Uint32 items within the
//   configuration space; anything else is EFI_INVALID_PARAMETER.
// - DisconnectController(handle, ...) records every call, failed ones
//   too, and answers EFI_SUCCESS; a device added with loses_protocol_on_disconnect no longer offers its
//   protocol to HandleProtocol afterwards.
// Failures are injected with fail_call("GetLocation" / "Pci.Read" /
// "Pci.Write" / "DisconnectController", ...), counted over all devices.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/unit/fake_firmware/fake_boot_services.h"

namespace fake_firmware {

struct PciDevice {
    UINTN bus;
    uint16_t class_word;
    uint16_t command;
    bool loses_protocol_on_disconnect = false;
};

// Forgets every device and record and fills DisconnectController; call
// after reset_boot_services().
void reset_pci_io();

EFI_HANDLE add_pci_device(const PciDevice &device);

// The command word in the device's configuration space now.
uint16_t pci_command(EFI_HANDLE handle);

// Controllers passed to DisconnectController, in call order, failed calls
// included.
const std::vector<EFI_HANDLE> &disconnected_controllers();

} // namespace fake_firmware
