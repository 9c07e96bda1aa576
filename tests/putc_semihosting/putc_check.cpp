// boot_putc of the semihosting build keeps the SPSR of the mode it is called
// in, where its SVC is really taken: the start-up code keeps the saved boot
// mode there, and the hand-off chooses HYP mode from it. Each case sets
// SPSR_svc, calls boot_putc through vectors that take the SVC as a debugger
// does, and checks that the call was a SYS_WRITEC of the byte and that the
// SPSR came back unchanged. Reports on the virt machine's first UART.
#include <stdint.h>

#include "arm/cpu_bits.h"
#include "tests/bare_metal/expect.h"

struct TakenSvc {
    uint32_t operation;
    uint32_t byte;
    uint32_t immediate;
    uint32_t caller_cpsr;
    uint32_t count;
};

extern "C" TakenSvc taken_svc;
TakenSvc taken_svc;

extern "C" uint32_t putc_with_spsr(char c, uint32_t spsr);

namespace {

constexpr uint32_t kSysWritec = 0x03;
constexpr uint32_t kSemihostingSvc = 0x123456;

struct Case {
    char c;
    uint32_t saved_mode;    // as the start-up code keeps it in SPSR_svc
};

// Saved boot modes: HYP with Z, C and A set; user with N and V set.
constexpr Case kCases[] = {{'O', 0x6000011a}, {'\n', 0x90000010}};

}  // namespace

// The virt machine's first UART (PL011): QEMU needs no set-up to print.
void report_put(const char *text)
{
    volatile uint32_t *const uart_data = reinterpret_cast<volatile uint32_t *>(0x09000000);
    for (; *text != '\0'; ++text)
        *uart_data = static_cast<uint8_t>(*text);
}

extern "C" void putc_check_main()
{
    for (const Case &c : kCases) {
        const uint32_t calls = taken_svc.count;
        const uint32_t after = putc_with_spsr(c.c, c.saved_mode);
        expect(taken_svc.count == calls + 1, "one SVC taken per byte", taken_svc.count - calls);
        expect(taken_svc.operation == kSysWritec, "operation SYS_WRITEC", taken_svc.operation);
        expect(taken_svc.byte == static_cast<uint8_t>(c.c), "the byte written", taken_svc.byte);
        expect(taken_svc.immediate == kSemihostingSvc, "SVC 0x123456", taken_svc.immediate);
        expect((taken_svc.caller_cpsr & MODE_MASK) == MODE_SVC, "called in supervisor mode",
               taken_svc.caller_cpsr);
        expect(after == c.saved_mode, "SPSR_svc kept across boot_putc", after);
    }
    report_put(any_expectation_failed() ? "putc semihosting check: failed\n"
                                        : "putc semihosting check: passed\n");
}
