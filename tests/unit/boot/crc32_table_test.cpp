// xz_crc32_init fills xz_crc32_table with the standard reflected CRC-32 table
// (IEEE 802.3, the XZ format's check), and xz_crc32 computes that CRC.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "boot/xz_front_end.h"

extern "C" uint32_t xz_crc32(const uint8_t *buf, size_t size, uint32_t crc);

namespace {

// The CRC computed one bit at a time, with no table.
uint32_t bitwise_crc32(const uint8_t *buf, size_t size, uint32_t crc)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= buf[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

class Crc32TableTest : public ::testing::Test {
protected:
    void SetUp() override { xz_crc32_init(); }
};

// Entry i is the CRC register after shifting i through eight bit steps.
TEST_F(Crc32TableTest, TableHoldsTheReflectedPolynomialTable)
{
    EXPECT_EQ(xz_crc32_table[0], 0u);
    EXPECT_EQ(xz_crc32_table[1], 0x77073096u);
    EXPECT_EQ(xz_crc32_table[128], 0xEDB88320u);
    EXPECT_EQ(xz_crc32_table[255], 0x2D02EF8Du);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t byte = static_cast<uint8_t>(i);
        // One byte through a zero register is the table entry itself.
        EXPECT_EQ(xz_crc32_table[i], ~bitwise_crc32(&byte, 1, 0xFFFFFFFFu)) << "entry " << i;
    }
}

// The standard check value of CRC-32.
TEST_F(Crc32TableTest, CrcOfTheCheckString)
{
    const char check[] = "123456789";
    EXPECT_EQ(xz_crc32(reinterpret_cast<const uint8_t *>(check), 9, 0), 0xCBF43926u);
}

// Random data of many lengths, whole and in two chained pieces.
TEST_F(Crc32TableTest, MatchesABitwiseCrcOnRandomData)
{
    std::mt19937 rng(0xc3c32);
    std::vector<uint8_t> data(4099);
    for (uint8_t &b : data)
        b = static_cast<uint8_t>(rng());
    const size_t lengths[] = {0, 1, 3, 4, 5, 255, 256, 1000, 4099};
    for (const size_t n : lengths) {
        const uint32_t expected = bitwise_crc32(data.data(), n, 0);
        EXPECT_EQ(xz_crc32(data.data(), n, 0), expected) << n << " bytes";
        const size_t half = n / 2;
        const uint32_t first = xz_crc32(data.data(), half, 0);
        EXPECT_EQ(xz_crc32(data.data() + half, n - half, first), expected)
            << n << " bytes in two pieces";
    }
}

}
