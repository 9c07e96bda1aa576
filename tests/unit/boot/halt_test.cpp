// boot_puts passes each byte of a text unchanged to boot_putc; every fatal
// stop writes "\n\n", its message and "\n\n -- System halted", then spins
// instead of returning.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "boot/halt.h"
#include "lib/lib_name.h"
#include "tests/unit/boot/recording_putc.h"

extern "C" int LIB_NAME(__aeabi_idiv0)(int);

namespace {

// Every byte reaches boot_putc in order and unchanged; the NUL does not.
TEST(HaltTest, BootPutsPassesEveryByteButTheTerminator)
{
    const char *const texts[] = {"", "a", "Uncompressing Orvex...", "\x01\x7f\x80\xff\r\n"};
    for (const char *text : texts) {
        boot_output.clear();
        boot_puts(text);
        EXPECT_EQ(boot_output, text);
    }
}

// Output of a stop run in a child process, read until the expected length;
// then nothing more may come and the child must still be running.
struct Stop {
    std::string output;
    bool still_running;
};

Stop run_stop(void (*stop)(), size_t expected_length)
{
    int fds[2];
    EXPECT_EQ(0, pipe(fds));
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        boot_output_fd = fds[1];
        stop();
        _exit(99);
    }
    close(fds[1]);
    Stop result{"", false};
    pollfd p{fds[0], POLLIN, 0};
    // Up to 10 s for the text, then 300 ms in which nothing more may come.
    while (poll(&p, 1, result.output.size() < expected_length ? 10000 : 300) > 0) {
        char buf[256];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        result.output.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    result.still_running = waitpid(child, &status, WNOHANG) == 0;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    close(fds[0]);
    return result;
}

// Each fatal stop and failure hook prints its exact message and never returns.
TEST(HaltTest, EveryStopPrintsItsMessageAndSpins)
{
    struct Case {
        const char *name;
        void (*stop)();
        const char *message;
    };
    const Case cases[] = {
        {"halt_with_message", [] { halt_with_message("decompressor returned an error"); },
         "decompressor returned an error"},
        {"division_by_zero_trap", [] { division_by_zero_trap(); }, "Attempting division by 0!"},
        {"__aeabi_idiv0", [] { LIB_NAME(__aeabi_idiv0)(0); }, "Attempting division by 0!"},
        {"__stack_chk_fail", [] { __stack_chk_fail(); },
         "stack-protector: Kernel stack is corrupted\n"},
        {"buffer_overflow_trap", [] { buffer_overflow_trap("strnlen"); },
         "detected buffer overflow"},
    };
    for (const Case &c : cases) {
        const std::string expected = std::string("\n\n") + c.message + "\n\n -- System halted";
        const Stop stop = run_stop(c.stop, expected.size());
        EXPECT_EQ(stop.output, expected) << c.name;
        EXPECT_TRUE(stop.still_running) << c.name << " returned or exited";
    }
}

}
