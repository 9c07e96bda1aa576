// Nothing of the C library's stdlib.h is available to target code; the
// header exists for library sources that include it out of habit.
#pragma once

#include <stddef.h>
