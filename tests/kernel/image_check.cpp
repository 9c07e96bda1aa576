/*
 * Takes the image length from kernel_image_size and checks it before reading any image byte.
 */
#include "image_check.h"

#include "crc32.h"
#include "report.h"

extern "C" const uint8_t _start[];
extern "C" const uint32_t kernel_image_size;

bool image_is_intact()
{
    const uint32_t size = kernel_image_size;
    report_hex("image_size", size);
    // The smallest size, 8, leaves one word to sum and one that holds the CRC.
    if (size < 8 || size % 4) {
        report_text("image_crc", "no size recorded");
        return false;
    }
    const uint32_t expected = *reinterpret_cast<const uint32_t *>(_start + size - 4);
    const uint32_t actual = crc32(_start, size - 4);
    report_hex("image_crc", actual);
    report_hex("image_crc_expected", expected);
    return actual == expected;
}
