#include "tests/unit/efi_handover/alternating_pages.h"

#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The running instance's pages and counts, for the fault handler.
uint8_t *first_page;
uint8_t *second_page;
unsigned visit_count;
unsigned max_visits;
sigjmp_buf abandon;
struct sigaction previous;

uint8_t *map_page()
{
    void *page = mmap(nullptr, AlternatingPages::size(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(page, MAP_FAILED);
    return static_cast<uint8_t *>(page);
}

bool inside(const void *address, const uint8_t *page)
{
    const auto *p = static_cast<const uint8_t *>(address);
    return p >= page && p < page + AlternatingPages::size();
}

void set_access(uint8_t *page, int protection)
{
    if (mprotect(page, AlternatingPages::size(), protection) != 0)
        _exit(99);
}

void on_fault(int, siginfo_t *info, void *)
{
    if (inside(info->si_addr, second_page)) {
        if (++visit_count > max_visits)
            siglongjmp(abandon, 1);
        set_access(first_page, PROT_NONE);
        set_access(second_page, PROT_READ | PROT_WRITE);
    } else if (inside(info->si_addr, first_page)) {
        set_access(second_page, PROT_NONE);
        set_access(first_page, PROT_READ | PROT_WRITE);
    } else {
        // A fault of its own: the access repeats without this handler.
        sigaction(SIGSEGV, &previous, nullptr);
    }
}

} // namespace

AlternatingPages::AlternatingPages() : first_(map_page()), second_(map_page()) {}

AlternatingPages::~AlternatingPages()
{
    munmap(first_, size());
    munmap(second_, size());
}

size_t AlternatingPages::size()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

unsigned AlternatingPages::visits() const
{
    return visit_count;
}

bool AlternatingPages::run(void (*body)(), unsigned limit)
{
    first_page = first_;
    second_page = second_;
    visit_count = 0;
    max_visits = limit;
    struct sigaction handler {};
    handler.sa_sigaction = on_fault;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGSEGV, &handler, &previous);
    set_access(second_, PROT_NONE);

    volatile bool returned = false;
    if (sigsetjmp(abandon, 1) == 0) {
        body();
        returned = true;
    }
    set_access(first_, PROT_READ | PROT_WRITE);
    set_access(second_, PROT_READ | PROT_WRITE);
    sigaction(SIGSEGV, &previous, nullptr);
    return returned;
}
