// The framebuffer record describes the mode set: resolution, depth, colour
// layout, line length, size and base, in the kernel's 64-byte layout with
// every other byte 0; the table lives from its creation to its removal.
#include <cstring>

#include "tests/unit/efi_graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

class FramebufferRecordTest : public GraphicsTest {
protected:
    const framebuffer_record &describe(const GraphicsMode &m, UINT64 base)
    {
        GraphicsOutput o;
        o.modes = {m};
        o.frame_buffer_base = base;
        fake_firmware::add_graphics_output(o);
        return installed(run_setup());
    }
};

// Each field of the record for modes of every layout: resolution, depth,
// colour positions and sizes, line length, size, base and its flags.
TEST_F(FramebufferRecordTest, EveryFieldDescribesTheModeSet)
{
    struct Layout {
        uint8_t red_size, red_pos, green_size, green_pos, blue_size, blue_pos, reserved_size,
            reserved_pos;
    };
    constexpr Layout kRgbLayout = {8, 0, 8, 8, 8, 16, 8, 24};
    constexpr Layout kBgrLayout = {8, 16, 8, 8, 8, 0, 8, 24};
    struct Case {
        const char *name;
        GraphicsMode mode;
        UINT64 base;
        uint16_t width, height, depth, line_length;
        uint32_t fb_size;
        Layout layout;
        uint32_t flags, base_low, base_high;
    };
    const Case cases[] = {
        {"rgb", {1024, 768, PixelRedGreenBlueReserved8BitPerColor, kNoMasks, 1024}, 0x80000000,
         1024, 768, 32, 4096, 3145728, kRgbLayout, 1, 0x80000000, 0},
        {"bgr", {1920, 1080, PixelBlueGreenRedReserved8BitPerColor, kNoMasks, 1920}, 0x40000000,
         1920, 1080, 32, 7680, 8294400, kBgrLayout, 1, 0x40000000, 0},
        {"negative format is laid out as bgr", {640, 480, -1, kNoMasks, 640}, 0x40000000, 640, 480,
         32, 2560, 1228800, kBgrLayout, 1, 0x40000000, 0},
        {"bit mask 5-6-5", {800, 600, PixelBitMask, kMasks565, 832}, 0x40000000, 800, 600, 16,
         1664, 998400, {5, 11, 6, 5, 5, 0, 0, 0}, 1, 0x40000000, 0},
        {"bit mask 5-5-5 with a gap", {800, 600, PixelBitMask, kMasks555, 800}, 0x40000000, 800,
         600, 15, 1500, 900000, {5, 11, 5, 5, 5, 0, 0, 0}, 1, 0x40000000, 0},
        {"base at 4 GiB", {640, 480, PixelRedGreenBlueReserved8BitPerColor, kNoMasks, 640},
         0x100000000, 640, 480, 32, 2560, 1228800, kRgbLayout, 3, 0, 1},
        {"base above 4 GiB", {640, 480, PixelRedGreenBlueReserved8BitPerColor, kNoMasks, 640},
         0x8123456000, 640, 480, 32, 2560, 1228800, kRgbLayout, 3, 0x23456000, 0x81},
        {"base just below 4 GiB", {640, 480, PixelRedGreenBlueReserved8BitPerColor, kNoMasks, 640},
         0xfffff000, 640, 480, 32, 2560, 1228800, kRgbLayout, 1, 0xfffff000, 0},
        {"65,536-byte scan line",
         {16384, 2, PixelRedGreenBlueReserved8BitPerColor, kNoMasks, 16384}, 0x40000000, 16384, 2,
         32, 0, 0, kRgbLayout, 1, 0x40000000, 0},
        {"scan line above 16 bits",
         {1024, 4, PixelRedGreenBlueReserved8BitPerColor, kNoMasks, 16400}, 0x40000000, 1024, 4,
         32, 64, 256, kRgbLayout, 1, 0x40000000, 0},
        {"resolution above 16 bits",
         {70000, 65537, PixelRedGreenBlueReserved8BitPerColor, kNoMasks, 1}, 0x40000000, 4464, 1,
         32, 4, 4, kRgbLayout, 1, 0x40000000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_firmware::reset_graphics_firmware();
        const framebuffer_record &r = describe(c.mode, c.base);
        EXPECT_EQ(r.video_type, 0x70);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.depth, c.depth);
        EXPECT_EQ(r.line_length, c.line_length);
        EXPECT_EQ(r.fb_size, c.fb_size);
        const Layout got = {r.red_size,  r.red_pos,  r.green_size,    r.green_pos,
                            r.blue_size, r.blue_pos, r.reserved_size, r.reserved_pos};
        EXPECT_EQ(0, std::memcmp(&got, &c.layout, sizeof got));
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.fb_base_low, c.base_low);
        EXPECT_EQ(r.fb_base_high, c.base_high);
        EXPECT_EQ(r.one, 1);
    }
}

// The whole record for one mode, byte for byte: 1920 by 1080 BGR with its
// framebuffer at 0x1c0000000.
TEST_F(FramebufferRecordTest, HoldsTheKernelLayoutByteForByte)
{
    const uint8_t expected[64] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0x70,
        0,    0,    0x80, 0x07, 0x38, 0x04, 0x20, 0,    0,    0,    0,    0xc0, 0,    0x90, 0x7e, 0,
        0,    0,    0,    0,    0,    0x1e, 0x08, 0x10, 0x08, 0x08, 0x08, 0,    0x08, 0x18, 0,    0,
        0,    0,    0x01, 0,    0,    0,    0x03, 0,    0,    0,    0x01, 0,    0,    0,    0,    0,
    };
    const framebuffer_record &r =
        describe({1920, 1080, PixelBlueGreenRedReserved8BitPerColor, kNoMasks, 1920}, 0x1c0000000);
    uint8_t bytes[64];
    std::memcpy(bytes, &r, sizeof bytes);
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "offset 0x" << std::hex << i;
}

// The record is 64 bytes of runtime-services data under its GUID; removal
// withdraws the table and frees the record, and a null record is left alone.
TEST_F(FramebufferRecordTest, TableLivesFromCreationToRemoval)
{
    framebuffer_record *record = create_framebuffer_table();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(fake_firmware::config_table(ORVEX_EFI_FRAMEBUFFER_TABLE_GUID), record);
    const auto pools = fake_firmware::live_pools();
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].size, 64u);
    EXPECT_EQ(pools[0].type, EfiRuntimeServicesData);
    const uint8_t zero[64] = {};
    EXPECT_EQ(0, std::memcmp(record, zero, 64));

    remove_framebuffer_table(record);
    EXPECT_EQ(fake_firmware::config_table(ORVEX_EFI_FRAMEBUFFER_TABLE_GUID), nullptr);
    EXPECT_TRUE(fake_firmware::live_pools().empty());

    remove_framebuffer_table(nullptr);
    EXPECT_EQ(fake_firmware::call_count("InstallConfigurationTable"), 2u);
    EXPECT_EQ(fake_firmware::call_count("FreePool"), 1u);
}

} // namespace
} // namespace graphics_test
