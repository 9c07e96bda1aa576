// The routines of lib/ under the names they carry in the unit tests, where
// they live next to the hosted C library.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

size_t orvex_strlen(const char *s);
size_t orvex_strnlen(const char *s, size_t max);
void *orvex_memset(void *dst, int c, size_t n);
void *orvex_memcpy(void *dst, const void *src, size_t n);
void *orvex_memmove(void *dst, const void *src, size_t n);
int orvex_memcmp(const void *a, const void *b, size_t n);
void *orvex_memchr(const void *s, int c, size_t n);
int orvex_strcmp(const char *a, const char *b);
int orvex_strncmp(const char *a, const char *b, size_t n);
char *orvex_strchr(const char *s, int c);
char *orvex_strrchr(const char *s, int c);
char *orvex_strstr(const char *haystack, const char *needle);

uint32_t orvex___aeabi_uidiv(uint32_t n, uint32_t d);
uint64_t orvex___aeabi_uidivmod(uint32_t n, uint32_t d);

}
