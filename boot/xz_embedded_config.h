/*
 * Build configuration of XZ Embedded for the decompressor, forced into each
 * of its sources with -include. It stands in for the library's userspace
 * xz_config.h (whose guard it defines): single-call decoding, the ARM BCJ
 * filter and no other, CRC32 through our own table, memory from the
 * decompressor heap and copies through the shared string routines.
 */
#ifndef XZ_EMBEDDED_CONFIG_H
#define XZ_EMBEDDED_CONFIG_H

#define XZ_CONFIG_H

#define XZ_DEC_SINGLE
#define XZ_DEC_ARM
#define XZ_INTERNAL_CRC32 0

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "xz.h"

uint32_t xz_crc32(const uint8_t *buf, size_t size, uint32_t crc);

void *boot_heap_alloc(int32_t size);
void boot_heap_free(void *block);

#define kmalloc(size, flags) boot_heap_alloc((int32_t)(size))
#define kfree(ptr) boot_heap_free(ptr)
#define vmalloc(size) boot_heap_alloc((int32_t)(size))
#define vfree(ptr) boot_heap_free(ptr)

#define memeq(a, b, size) (memcmp(a, b, size) == 0)
#define memzero(buf, size) memset(buf, 0, size)

#undef min
#undef min_t
#define min(x, y) ((x) < (y) ? (x) : (y))
#define min_t(type, x, y) min(x, y)

#ifndef __always_inline
#define __always_inline inline __attribute__((__always_inline__))
#endif
#define noinline_for_stack __attribute__((__noinline__))
#define NOINLINE __attribute__((__noinline__))

static inline uint32_t get_unaligned_le32(const uint8_t *buf)
{
	return (uint32_t)buf[0] | ((uint32_t)buf[1] << 8)
			| ((uint32_t)buf[2] << 16) | ((uint32_t)buf[3] << 24);
}

static inline uint32_t get_unaligned_be32(const uint8_t *buf)
{
	return ((uint32_t)buf[0] << 24) | ((uint32_t)buf[1] << 16)
			| ((uint32_t)buf[2] << 8) | (uint32_t)buf[3];
}

static inline void put_unaligned_le32(uint32_t val, uint8_t *buf)
{
	buf[0] = (uint8_t)val;
	buf[1] = (uint8_t)(val >> 8);
	buf[2] = (uint8_t)(val >> 16);
	buf[3] = (uint8_t)(val >> 24);
}

static inline void put_unaligned_be32(uint32_t val, uint8_t *buf)
{
	buf[0] = (uint8_t)(val >> 24);
	buf[1] = (uint8_t)(val >> 16);
	buf[2] = (uint8_t)(val >> 8);
	buf[3] = (uint8_t)val;
}

#define get_le32 get_unaligned_le32

#endif
