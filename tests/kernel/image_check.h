// Whether the kernel image is the one that was packed: the CRC-32 of the
// image without its last word against that word.
#pragma once

// Reports image_size, image_crc and image_crc_expected.
bool image_is_intact();
