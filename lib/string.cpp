// Standard string and memory routines, one byte at a time: the code runs with
// the MMU off, where unaligned word accesses fault, and is small enough that
// speed does not matter except in memcpy/memmove, which the decoder uses for
// short copies only.
//
// Runs before the GOT fix-up too (the EFI stub, the memory-start choice and
// libfdt call it): no GOT use, proved by the build's relocation check.
#include <stddef.h>

#include "lib_name.h"

extern "C" {

size_t LIB_NAME(strlen)(const char *s)
{
    const char *p = s;
    while (*p != '\0')
        ++p;
    return static_cast<size_t>(p - s);
}

size_t LIB_NAME(strnlen)(const char *s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n] != '\0')
        ++n;
    return n;
}

void *LIB_NAME(memset)(void *dst, int c, size_t n)
{
    unsigned char *d = static_cast<unsigned char *>(dst);
    while (n-- != 0)
        *d++ = static_cast<unsigned char>(c);
    return dst;
}

void *LIB_NAME(memcpy)(void *dst, const void *src, size_t n)
{
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    while (n-- != 0)
        *d++ = *s++;
    return dst;
}

void *LIB_NAME(memmove)(void *dst, const void *src, size_t n)
{
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    if (d <= s || d >= s + n) {
        while (n-- != 0)
            *d++ = *s++;
    } else {
        d += n;
        s += n;
        while (n-- != 0)
            *--d = *--s;
    }
    return dst;
}

int LIB_NAME(memcmp)(const void *a, const void *b, size_t n)
{
    const unsigned char *x = static_cast<const unsigned char *>(a);
    const unsigned char *y = static_cast<const unsigned char *>(b);
    for (; n != 0; --n, ++x, ++y) {
        if (*x != *y)
            return *x < *y ? -1 : 1;
    }
    return 0;
}

void *LIB_NAME(memchr)(const void *s, int c, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(s);
    const unsigned char want = static_cast<unsigned char>(c);
    for (; n != 0; --n, ++p) {
        if (*p == want)
            return const_cast<unsigned char *>(p);
    }
    return nullptr;
}

int LIB_NAME(strcmp)(const char *a, const char *b)
{
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    while (*x != '\0' && *x == *y) {
        ++x;
        ++y;
    }
    return *x == *y ? 0 : (*x < *y ? -1 : 1);
}

int LIB_NAME(strncmp)(const char *a, const char *b, size_t n)
{
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    for (; n != 0; --n, ++x, ++y) {
        if (*x != *y)
            return *x < *y ? -1 : 1;
        if (*x == '\0')
            return 0;
    }
    return 0;
}

char *LIB_NAME(strchr)(const char *s, int c)
{
    const char want = static_cast<char>(c);
    for (;; ++s) {
        if (*s == want)
            return const_cast<char *>(s);
        if (*s == '\0')
            return nullptr;
    }
}

char *LIB_NAME(strrchr)(const char *s, int c)
{
    const char want = static_cast<char>(c);
    const char *last = nullptr;
    for (;; ++s) {
        if (*s == want)
            last = s;
        if (*s == '\0')
            return const_cast<char *>(last);
    }
}

char *LIB_NAME(strstr)(const char *haystack, const char *needle)
{
    const size_t n = LIB_NAME(strlen)(needle);
    for (; *haystack != '\0' || n == 0; ++haystack) {
        if (LIB_NAME(strncmp)(haystack, needle, n) == 0)
            return const_cast<char *>(haystack);
        if (*haystack == '\0')
            break;
    }
    return nullptr;
}

bool starts_with(const char *text, const char *prefix)
{
    return LIB_NAME(strncmp)(text, prefix, LIB_NAME(strlen)(prefix)) == 0;
}

}
