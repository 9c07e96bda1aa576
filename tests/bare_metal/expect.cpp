// Expectations of a bare-metal check program, printed through report_put.
#include "expect.h"

namespace {

bool failed;

void put_hex(uint32_t value) {
    char text[11] = "0x";
    for (int i = 0; i < 8; ++i)
        text[2 + i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xf];
    text[10] = 0;
    report_put(text);
}

}  // namespace

void expect(bool ok, const char *what, uint32_t seen) {
    if (ok) return;
    failed = true;
    report_put("FAIL: ");
    report_put(what);
    report_put(" (seen ");
    put_hex(seen);
    report_put(")\n");
}

bool any_expectation_failed() { return failed; }
