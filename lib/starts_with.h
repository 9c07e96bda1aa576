// The prefix test of lib/'s string routines, one the C library lacks.
#pragma once

// True when text begins with prefix (an empty prefix always matches).
extern "C" bool starts_with(const char *text, const char *prefix);
