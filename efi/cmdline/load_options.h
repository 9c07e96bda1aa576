// The kernel command line, made from the running image's load options.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "uefi/loaded_image.h"

// Longest command line in bytes, without its NUL.
constexpr size_t kCommandLineMaxBytes = 1023;

// Converts the UTF-16 load options, up to their first NUL or line feed, to
// a UTF-8 command line of at most kCommandLineMaxBytes in a new EfiLoaderData
// pool buffer. A longer text is cut before its last blank outside double
// quotes that still fits, with an error message. Returns null, and leaves
// *cmdline_size alone, when the pool allocation fails; otherwise stores the
// text length + 1 through cmdline_size.
char *load_options_to_cmdline(const EFI_LOADED_IMAGE_PROTOCOL *image, int32_t *cmdline_size);
