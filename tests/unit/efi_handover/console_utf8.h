// The fake firmware's console output as ASCII text, CR LF turned into LF.
#pragma once

#include <string>

std::string console_utf8();
