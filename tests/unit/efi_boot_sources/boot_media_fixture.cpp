// The shared set-up of the boot-media tests.
#include "tests/unit/efi_boot_sources/boot_media_fixture.h"

#include "efi/console/log_printf.h"

// Prepares the state that the boot-media tests start from and supplies their test bytes. The arena
// is obtained before the memory map, because the map's only region is placed at it.
void BootMedia::set_up()
{
    arena = fake_firmware::backed_memory(kArenaBytes);
    fake_firmware::reset_boot_media();
    log_threshold = 7;
    fake_firmware::set_memory_map(
        {fake_firmware::Region{EfiConventionalMemory, arena, kArenaBytes / EFI_PAGE_SIZE, 0x8}});
}

const std::vector<uint8_t> kInitrdMediaPath = {
    0x04, 0x03, 0x14, 0x00, 0x27, 0xe4, 0x68, 0x55, 0xfc, 0x68, 0x3d, 0x4f,
    0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68, 0x7f, 0xff, 0x04, 0x00};

std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> bytes(n);
    // Since 13 * 256 is a multiple of 256, the bytes would repeat every 256 without the i >> 8
    // term.
    for (size_t i = 0; i < n; i++)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    return bytes;
}

bool no_pages_held()
{
    return fake_firmware::live_pages().empty();
}
