// A fake firmware with graphics outputs, and the setup as loader_entry
// calls it: the size query, the table's creation and setup_framebuffer_info.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "efi/cmdline/video_option.h"
#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/graphics/framebuffer.h"
#include "kernel_tables.h"
#include "tests/unit/fake_firmware/fake_graphics.h"
#include "uefi/guids.h"

namespace graphics_test {

using fake_firmware::GraphicsMode;
using fake_firmware::GraphicsOutput;

constexpr EFI_PIXEL_BITMASK kNoMasks = {0, 0, 0, 0};
constexpr EFI_PIXEL_BITMASK kMasks565 = {0xf800, 0x07e0, 0x001f, 0};
constexpr EFI_PIXEL_BITMASK kMasks555 = {0xf800, 0x03e0, 0x001f, 0};

// A mode whose scan line is as long as its width.
inline GraphicsMode mode(UINT32 width, UINT32 height, INT32 format,
                         EFI_PIXEL_BITMASK masks = kNoMasks)
{
    return GraphicsMode{width, height, format, masks, width};
}

inline GraphicsMode rgb(UINT32 width, UINT32 height)
{
    return mode(width, height, PixelRedGreenBlueReserved8BitPerColor);
}

struct SetupResult {
    EFI_STATUS status;
    framebuffer_record *record;  // null when no table was created
};

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_firmware::reset_graphics_firmware();
        video_request = video_request_record{};
        log_threshold = 7;
    }
    void TearDown() override { video_request = video_request_record{}; }

    // Size query, create_framebuffer_table and setup_framebuffer_info; a
    // record whose setup failed is removed again.
    SetupResult run_setup()
    {
        EFI_GUID gop = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
        UINTN size = 0;
        const EFI_STATUS query = system_table->BootServices->LocateHandle(
            ByProtocol, &gop, nullptr, &size, nullptr);
        if (query != EFI_BUFFER_TOO_SMALL)
            return SetupResult{query, nullptr};
        framebuffer_record *record = create_framebuffer_table();
        if (record == nullptr)
            return SetupResult{EFI_OUT_OF_RESOURCES, nullptr};
        const EFI_STATUS status = setup_framebuffer_info(record, &gop, size);
        if (status != EFI_SUCCESS) {
            remove_framebuffer_table(record);
            record = nullptr;
        }
        return SetupResult{status, record};
    }

    // The record that the table names, checked to be the one set up.
    static const framebuffer_record &installed(const SetupResult &result)
    {
        EXPECT_EQ(result.status, EFI_SUCCESS);
        const void *table = fake_firmware::config_table(ORVEX_EFI_FRAMEBUFFER_TABLE_GUID);
        EXPECT_NE(table, nullptr);
        EXPECT_EQ(table, result.record);
        static const framebuffer_record none{};
        return table == nullptr ? none : *static_cast<const framebuffer_record *>(table);
    }
};

} // namespace graphics_test
