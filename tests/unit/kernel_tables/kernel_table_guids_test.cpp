// Each GUID holds, in the firmware's byte order, the value that the kernel
// looks for: the usual text form, its first three groups stored
// little-endian and its last two byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_tables.h"

namespace {

uint64_t hex(const std::string &text, size_t from, size_t digits)
{
    return std::strtoull(text.substr(from, digits).c_str(), nullptr, 16);
}

void append_little_endian(std::vector<uint8_t> &bytes, uint64_t value, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" as the 16 bytes of an EFI_GUID.
std::vector<uint8_t> guid_bytes(const std::string &text)
{
    std::vector<uint8_t> bytes;
    append_little_endian(bytes, hex(text, 0, 8), 4);
    append_little_endian(bytes, hex(text, 9, 4), 2);
    append_little_endian(bytes, hex(text, 14, 4), 2);
    for (size_t at : {19, 21, 24, 26, 28, 30, 32, 34})
        bytes.push_back(static_cast<uint8_t>(hex(text, at, 2)));
    return bytes;
}

TEST(KernelTableGuids, HoldTheValuesTheKernelLooksFor)
{
    struct Case {
        const char *name;
        const EFI_GUID &guid;
        const char *text;
    } cases[] = {
        {"framebuffer", ORVEX_EFI_FRAMEBUFFER_TABLE_GUID, "e03fc20a-85dc-406e-b90e-4ab502371d95"},
        {"CPU state", ORVEX_EFI_CPU_STATE_TABLE_GUID, "ef79e4aa-3c3d-4989-b902-07a943e550d2"},
        {"random seed", ORVEX_EFI_RNG_SEED_TABLE_GUID, "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b"},
        {"TPM event log", ORVEX_EFI_TPM_LOG_TABLE_GUID, "b7799cb0-eca2-4943-9667-1fae07b747fa"},
        {"memory reservations", ORVEX_EFI_MEM_RESERVE_LIST_GUID,
         "888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2"},
        {"initrd media path", ORVEX_EFI_INITRD_MEDIA_GUID, "5568e427-68fc-4f3d-ac74-ca555231cc68"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> expected = guid_bytes(c.text);
        ASSERT_EQ(expected.size(), sizeof(EFI_GUID));
        EXPECT_EQ(0, std::memcmp(&c.guid, expected.data(), expected.size()));
    }
}

} // namespace
