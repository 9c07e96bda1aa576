// Text helper of the graphics option handling.
#pragma once

// True when text begins with prefix (an empty prefix always matches).
bool starts_with(const char *text, const char *prefix);
