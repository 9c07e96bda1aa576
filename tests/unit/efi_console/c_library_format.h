// The unit-test platform's C library snprintf, reachable from sources in
// which efi/format.h gives the name snprintf to the EFI stub's routine.
#pragma once

#include <cstddef>

int c_library_snprintf(char *buffer, std::size_t size, const char *format, ...);
