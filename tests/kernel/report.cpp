// Formats report lines and sends each as one semihosting write.
#include "report.h"

#include "semihosting.h"

namespace {

constexpr int kLineSize = 96;

class Line {
public:
    void add(const char *text)
    {
        // Stops at 94 characters, which leaves send() room for the newline and the terminator;
        // longer text is cut without notice.
        while (*text && used_ < kLineSize - 2)
            buffer_[used_++] = *text++;
    }
    void add_hex(uint64_t value, int digits)
    {
        add("0x");
        // Highest digit first: 8 digits start at shift 28, 16 digits at shift 60, and both end at
        // 0.
        for (int shift = 4 * (digits - 1); shift >= 0 && used_ < kLineSize - 2; shift -= 4)
            buffer_[used_++] = "0123456789abcdef"[(value >> shift) & 0xf];
    }
    // Call it once, as the last step: buffer_ has no terminator until here.
    void send()
    {
        buffer_[used_++] = '\n';
        buffer_[used_] = '\0';
        semihost_write0(buffer_);
    }

private:
    char buffer_[kLineSize];
    int used_ = 0;
};

void report_value(const char *key, uint64_t value, int digits)
{
    Line line;
    line.add(key);
    line.add("=");
    line.add_hex(value, digits);
    line.send();
}

}  // namespace

void report_text(const char *key, const char *value)
{
    Line line;
    line.add(key);
    line.add("=");
    line.add(value);
    line.send();
}

void report_hex(const char *key, uint32_t value)
{
    report_value(key, value, 8);
}

void report_hex64(const char *key, uint64_t value)
{
    report_value(key, value, 16);
}

void report_verdict(bool sound)
{
    report_text("verdict", sound ? "sound" : "unsound");
    // Does not return, which is what lets this function be [[noreturn]].
    semihost_exit(sound ? 0 : 1);
}
