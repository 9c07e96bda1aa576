// Before the exit from boot services, drivers of devices off bus 0 (but
// VGA) are disconnected and every PCI-to-PCI bridge stops mastering the bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi/cmdline/boot_options.h"
#include "efi/entry/system_table.h"
#include "efi/handover/exit_boot_services.h"
#include "efi/handover/pci_bus_master.h"
#include "pci/config_space.h"
#include "tests/unit/fake_firmware/fake_boot_services.h"
#include "tests/unit/fake_firmware/fake_pci_io.h"

namespace ff = fake_firmware;

namespace {

using fake_firmware::console_text_utf8;

constexpr uint16_t kNetwork = 0x0200;
constexpr uint16_t kVga = PCI_CLASS_DISPLAY_VGA;
constexpr uint16_t kBridge = PCI_CLASS_BRIDGE_PCI;
// Memory space, bus master, SERR: the bits around bus master must survive.
constexpr uint16_t kMastering = 0x0106;
constexpr uint16_t kNotMastering = 0x0102;

const char kLocateError[] = "EFI stub: ERROR: Failed to locate PCI I/O handles'\n";
const char kAllocateError[] = "EFI stub: ERROR: Failed to allocate memory for 'pci_handle'\n";
const char kWriteError[] = "EFI stub: ERROR: Failed to disable PCI busmastering\n";

struct Failure {
    const char *service;
    unsigned nth_call;
};

struct Device {
    ff::PciDevice settings;
    bool disconnected;
    uint16_t command_after;
};

struct Case {
    const char *name;
    std::vector<Device> devices;
    std::vector<Failure> failures;
    std::string message;
};

std::vector<Case> cases()
{
    return {
        {"no PCI devices", {}, {}, ""},
        {"VGA display on bus 1 keeps its driver", {{{1, kVga, kMastering}, false, kMastering}}, {}, ""},
        {"network controller on bus 0 untouched",
         {{{0, kNetwork, kMastering}, false, kMastering}}, {}, ""},
        {"network controller on bus 2 disconnected, command not written",
         {{{2, kNetwork, kMastering}, true, kMastering}}, {}, ""},
        {"bridge on bus 0 stops mastering, keeps its driver",
         {{{0, kBridge, kMastering}, false, kNotMastering}}, {}, ""},
        {"bridge on bus 0 already not mastering",
         {{{0, kBridge, kNotMastering}, false, kNotMastering}}, {}, ""},
        {"bridge on bus 1 disconnected and stops mastering",
         {{{1, kBridge, kMastering}, true, kNotMastering}}, {}, ""},
        {"failing write among several bridges",
         {{{0, kBridge, kMastering}, false, kNotMastering},
          {{0, kBridge, kMastering}, false, kMastering},
          {{1, kBridge, kMastering}, true, kNotMastering}},
         {{"Pci.Write", 2}},
         kWriteError},
        {"bridge that loses its protocol after pass 1 is skipped",
         {{{1, kBridge, kMastering, true}, true, kMastering},
          {{0, kBridge, kMastering}, false, kNotMastering}},
         {},
         ""},
        {"device whose location cannot be read keeps its driver",
         {{{2, kNetwork, kMastering}, false, kMastering}, {{3, kNetwork, kMastering}, true, kMastering}},
         {{"GetLocation", 1}},
         ""},
        // Pass 1 reads the class of the device on bus 1 (call 1); pass 2
        // reads it again (call 2), then the bridge's class (call 3) and
        // command (call 4).
        {"bridge whose command cannot be read is not written",
         {{{1, kNetwork, 0}, true, 0}, {{0, kBridge, kMastering}, false, kMastering}},
         {{"Pci.Read", 4}},
         ""},
        {"failing DisconnectController: the pass goes on",
         {{{1, kNetwork, 0}, true, 0}, {{2, kNetwork, 0}, true, 0}},
         {{"DisconnectController", 1}},
         ""},
        {"first LocateHandle fails", {{{0, kBridge, kMastering}, false, kMastering}},
         {{"LocateHandle", 1}}, kLocateError},
        {"handle buffer not allocated", {{{0, kBridge, kMastering}, false, kMastering}},
         {{"AllocatePool", 1}}, kAllocateError},
        {"second LocateHandle fails", {{{0, kBridge, kMastering}, false, kMastering}},
         {{"LocateHandle", 2}}, kLocateError},
    };
}

} // namespace

// Non-VGA devices off bus 0 lose their drivers, bridges stop mastering; failures skip or stop.
TEST(PciBusMaster, DisconnectsAndStopsBridges)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        ff::reset_boot_services();
        ff::reset_pci_io();
        std::vector<EFI_HANDLE> handles;
        for (const Device &d : c.devices)
            handles.push_back(ff::add_pci_device(d.settings));
        for (const Failure &f : c.failures)
            ff::fail_call(f.service, f.nth_call, EFI_DEVICE_ERROR);

        disable_bridge_bus_mastering();

        std::vector<EFI_HANDLE> disconnected;
        for (size_t i = 0; i < c.devices.size(); i++) {
            EXPECT_EQ(ff::pci_command(handles[i]), c.devices[i].command_after) << "device " << i;
            if (c.devices[i].disconnected)
                disconnected.push_back(handles[i]);
        }
        EXPECT_EQ(ff::disconnected_controllers(), disconnected);
        EXPECT_EQ(console_text_utf8(), c.message);
        EXPECT_TRUE(ff::live_pools().empty());
    }
}

// Without a PCI I/O device nothing is allocated; with devices one handle list, freed.
TEST(PciBusMaster, AllocatesOnlyWithDevices)
{
    ff::reset_boot_services();
    ff::reset_pci_io();
    disable_bridge_bus_mastering();
    EXPECT_EQ(ff::call_count("AllocatePool"), 0u);

    ff::reset_boot_services();
    ff::reset_pci_io();
    ff::add_pci_device({0, kBridge, kMastering});
    ff::add_pci_device({1, kNetwork, kMastering});
    disable_bridge_bus_mastering();
    EXPECT_EQ(ff::call_count("AllocatePool"), 1u);
    EXPECT_EQ(ff::call_count("FreePool"), 1u);
}

// The exit touches PCI only with early_pci_dma_off set, and then before the memory map is read.
TEST(PciBusMaster, RunsBeforeTheExitOnlyWhenAsked)
{
    struct OptionCase {
        uint8_t early_pci_dma_off;
        uint16_t command_after;
        unsigned pci_calls;
    };
    // With the option: GetLocation, two reads and the write of the bridge.
    const OptionCase option_cases[] = {{0, kMastering, 0}, {1, kNotMastering, 4}};
    for (const OptionCase &c : option_cases) {
        SCOPED_TRACE(int{c.early_pci_dma_off});
        ff::reset_boot_services();
        ff::reset_pci_io();
        ff::set_memory_map({{EfiConventionalMemory, 0x40000000, 0x1000, 0}});
        const EFI_HANDLE bridge = ff::add_pci_device({0, kBridge, kMastering});
        early_pci_dma_off = c.early_pci_dma_off;

        EFI_MEMORY_DESCRIPTOR *map;
        UINTN map_size, desc_size, map_key, buff_size;
        UINT32 desc_ver;
        const memmap_refs refs{&map, &map_size, &desc_size, &desc_ver, &map_key, &buff_size};
        uint16_t command_at_map_read = 0;
        ff::on_get_memory_map([&](unsigned) { command_at_map_read = ff::pci_command(bridge); });
        char image_handle;
        EXPECT_EQ(exit_boot_services_with_retry(&image_handle, refs, nullptr,
                                                [](const memmap_refs &, void *) { return EFI_SUCCESS; }),
                  EFI_SUCCESS);
        early_pci_dma_off = 0;
        ff::on_get_memory_map(nullptr);

        EXPECT_EQ(command_at_map_read, c.command_after);
        EXPECT_EQ(ff::call_count("GetLocation") + ff::call_count("Pci.Read") +
                      ff::call_count("Pci.Write"),
                  c.pci_calls);
    }
}

namespace {

EFI_LOCATE_HANDLE real_locate_handle;

// A firmware whose filled-in handle list claims far more bytes than the
// buffer it was given.
EFI_STATUS EFIAPI overstating_locate_handle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *guid,
                                            VOID *key, UINTN *size, EFI_HANDLE *buffer)
{
    const EFI_STATUS status = real_locate_handle(type, guid, key, size, buffer);
    if (status == EFI_SUCCESS)
        *size += 64 * sizeof(EFI_HANDLE);
    return status;
}

} // namespace

// The passes read no handle beyond the buffer, whatever size the list reports.
TEST(PciBusMaster, HandleListBoundedByItsBuffer)
{
    ff::reset_boot_services();
    ff::reset_pci_io();
    const EFI_HANDLE bridge = ff::add_pci_device({1, kBridge, kMastering});
    real_locate_handle = system_table->BootServices->LocateHandle;
    system_table->BootServices->LocateHandle = overstating_locate_handle;

    disable_bridge_bus_mastering();

    system_table->BootServices->LocateHandle = real_locate_handle;
    EXPECT_EQ(ff::call_count("HandleProtocol"), 2u);  // one per pass
    EXPECT_EQ(ff::pci_command(bridge), kNotMastering);
    EXPECT_TRUE(ff::live_pools().empty());
}
