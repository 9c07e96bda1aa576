/*
 * The sizes and offsets that the image's layout and the code that relies on
 * it share: the linker script (boot/image.ld, preprocessed) lays the image
 * out with them, and the start-up code, the EFI stub and the tests take them
 * from here. Plain numbers only, so that assembly, C++ and the linker script
 * can all read this file.
 */
#pragma once

/* The kernel destination above the memory start (or the kernel base). */
#define KERNEL_TEXT_OFFSET 0x8000

/* The boot stack, from bss_end up to stack_top. */
#define BOOT_STACK_SIZE 0x1000

/* The decompressor heap, from stack_top up. */
#define DECOMPRESSOR_HEAP_SIZE 0x10000

/* A destination at least this far above the heap's end needs no self-copy. */
#define HEAP_OVERLAP_MARGIN 0x4000

/* The first-level page table of the identity map, below the destination:
 * 16 KiB at (destination - 16 KiB) rounded down to 16 KiB. */
#define PAGE_TABLE_SIZE 0x4000

/* The early-cache bound above the run-time bss_end: a destination at or
 * above bss_end + 1 MiB + 16 KiB - 8 lets the caches go on at once. */
#define EARLY_CACHE_BOUND (0x100000 + 0x4000 - 8)

/* The region that the EFI stub keeps for the kernel: 32 MiB at least, from
 * this offset above the kernel base, so that it holds the page table below
 * the destination as well as the kernel and its bss. */
#define KERNEL_REGION_KEPT_OFFSET 0x3000
#define KERNEL_REGION_KEPT_SIZE 0x2000000
