// Reporting through ARM semihosting: SYS_WRITE0 for text, SYS_GET_CMDLINE
// for the run's expectations, SYS_EXIT_EXTENDED to end QEMU with a status.
#include "report.h"

extern "C" uint32_t semihost(uint32_t operation, const void *argument);

namespace {

constexpr uint32_t kSysWrite0 = 0x04;
constexpr uint32_t kSysGetCmdline = 0x15;
constexpr uint32_t kSysExitExtended = 0x20;
constexpr uint32_t kApplicationExit = 0x20026;

bool contains(const char *text, const char *word) {
    for (; *text; ++text) {
        const char *a = text, *b = word;
        while (*b && *a == *b) ++a, ++b;
        if (!*b) return true;
    }
    return false;
}

}  // namespace

void report_put(const char *text) { semihost(kSysWrite0, text); }

void finish() {
    const bool failed = any_expectation_failed();
    report_put(failed ? "hyp stub test: failed\n" : "hyp stub test: passed\n");
    const uint32_t block[2] = {kApplicationExit, failed ? 1u : 0u};
    semihost(kSysExitExtended, block);
    for (;;) {}
}

bool host_argument(const char *word) {
    static char line[256];
    uint32_t block[2] = {reinterpret_cast<uint32_t>(line), sizeof line - 1};
    return semihost(kSysGetCmdline, block) == 0 && contains(line, word);
}

// An exception the test did not provoke: slot and mode are all it can say.
extern "C" [[noreturn]] void report_fault(uint32_t slot, uint32_t cpsr) {
    expect(false, "an unexpected exception was taken, slot", slot);
    expect(false, "in the mode of CPSR", cpsr);
    finish();
}
