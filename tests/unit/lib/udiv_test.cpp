// The unsigned division helpers: exact quotient and remainder over the whole
// 32-bit range, and a zero divisor handed to __aeabi_idiv0, whose result
// becomes the quotient.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "tests/unit/lib/lib_routines.h"

namespace {

int idiv0_calls;
constexpr int kIdiv0Result = 0x5a5a;

}

// The zero-divisor hook, which the image's halt code provides.
extern "C" int orvex___aeabi_idiv0(int)
{
    ++idiv0_calls;
    return kIdiv0Result;
}

namespace {

struct Split {
    uint32_t quotient, remainder;
};

Split uidivmod(uint32_t n, uint32_t d)
{
    const uint64_t r = orvex___aeabi_uidivmod(n, d);
    return {static_cast<uint32_t>(r), static_cast<uint32_t>(r >> 32)};
}

// Quotient and remainder of chosen edge cases.
TEST(UdivTest, QuotientAndRemainderAtTheEdges)
{
    struct Case {
        uint32_t n, d, quotient, remainder;
    };
    const Case cases[] = {
        {0, 1, 0, 0},
        {1, 1, 1, 0},
        {7, 2, 3, 1},
        {5, 10, 0, 5},
        {100, 7, 14, 2},
        {0xffffffff, 1, 0xffffffff, 0},
        {0xffffffff, 2, 0x7fffffff, 1},
        {0xffffffff, 0xffffffff, 1, 0},
        {0xfffffffe, 0xffffffff, 0, 0xfffffffe},
        {0x80000000, 0x80000001, 0, 0x80000000},
        {0x80000000, 0x7fffffff, 1, 1},
        {0xffffffff, 0x10000, 0xffff, 0xffff},
        {0x12345678, 0x1234, 0x10004, 0xda8},
        {0x80000000, 1u << 31, 1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(orvex___aeabi_uidiv(c.n, c.d), c.quotient) << c.n << " / " << c.d;
        const Split s = uidivmod(c.n, c.d);
        EXPECT_EQ(s.quotient, c.quotient) << c.n << " divmod " << c.d;
        EXPECT_EQ(s.remainder, c.remainder) << c.n << " divmod " << c.d;
    }
    EXPECT_EQ(idiv0_calls, 0);
}

// Agreement with the compiler's own division over random operands of every
// magnitude.
TEST(UdivTest, AgreesWithNativeDivision)
{
    std::mt19937 rng(20270101);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t n = rng() >> (rng() % 32);
        uint32_t d = rng() >> (rng() % 32);
        if (d == 0)
            d = 1;
        const Split s = uidivmod(n, d);
        ASSERT_EQ(orvex___aeabi_uidiv(n, d), n / d) << n << " / " << d;
        ASSERT_EQ(s.quotient, n / d) << n << " divmod " << d;
        ASSERT_EQ(s.remainder, n % d) << n << " divmod " << d;
    }
}

// A zero divisor calls __aeabi_idiv0 once per division and returns its result.
TEST(UdivTest, ZeroDivisorReachesTheHook)
{
    const uint32_t dividends[] = {0, 1, 0xffffffff};
    for (const uint32_t n : dividends) {
        idiv0_calls = 0;
        EXPECT_EQ(orvex___aeabi_uidiv(n, 0), static_cast<uint32_t>(kIdiv0Result)) << n;
        EXPECT_EQ(idiv0_calls, 1) << n;
        EXPECT_EQ(uidivmod(n, 0).quotient, static_cast<uint32_t>(kIdiv0Result)) << n;
        EXPECT_EQ(idiv0_calls, 2) << n;
    }
}

}
