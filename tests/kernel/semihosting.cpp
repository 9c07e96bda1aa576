// ARM semihosting through SVC 0x123456 (ARM state, any mode but user).
#include "semihosting.h"

namespace {

enum : uint32_t {
    SYS_OPEN = 0x01,
    SYS_CLOSE = 0x02,
    SYS_WRITE0 = 0x04,
    SYS_WRITE = 0x05,
    SYS_EXIT_EXTENDED = 0x20,
};
constexpr uint32_t kOpenWriteBinary = 5;            // fopen mode "wb"
constexpr uint32_t kApplicationExit = 0x20026;      // ADP_Stopped_ApplicationExit

uint32_t semihost_call(uint32_t op, const void *arg)
{
    register uint32_t r0 asm("r0") = op;
    register const void *r1 asm("r1") = arg;
    // r0 carries the operation in and the result out, hence "+r". The "memory" clobber makes the
    // compiler store argument blocks before the call, since the host reads them through r1.
    asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

size_t length_of(const char *text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

}  // namespace

void semihost_write0(const char *text)
{
    semihost_call(SYS_WRITE0, text);
}

bool semihost_write_file(const char *name, const void *data, size_t size)
{
    // SYS_OPEN takes the name's length without its terminator.
    const uint32_t open_args[3] = {reinterpret_cast<uint32_t>(name), kOpenWriteBinary,
                                   length_of(name)};
    const uint32_t handle = semihost_call(SYS_OPEN, open_args);
    if (handle == 0xffffffff)
        return false;
    const uint32_t write_args[3] = {handle, reinterpret_cast<uint32_t>(data), size};
    // SYS_WRITE returns the number of bytes left unwritten, so 0 means success. The file is closed
    // even after a short write.
    const uint32_t not_written = semihost_call(SYS_WRITE, write_args);
    const uint32_t close_args[1] = {handle};
    const uint32_t close_result = semihost_call(SYS_CLOSE, close_args);
    return not_written == 0 && close_result == 0;
}

void semihost_exit(uint32_t status)
{
    const uint32_t args[2] = {kApplicationExit, status};
    // Repeats the call should the host ever return from it, so control never reaches the caller.
    for (;;)
        semihost_call(SYS_EXIT_EXTENDED, args);
}
