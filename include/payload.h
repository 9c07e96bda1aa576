// The payload as the link places it (boot/image.ld): the XZ stream from
// payload_start, then the payload size word, which ends at payload_end.
#pragma once

#include <stdint.h>

extern "C" const uint8_t payload_start[];
extern "C" const uint8_t payload_end[];

// The payload size word, the decoded kernel's size: the payload's last four
// bytes, little-endian and at any alignment, so read byte by byte.
inline uint32_t payload_size_word()
{
    const auto *word = reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(payload_end) - 4);
    return word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
}
