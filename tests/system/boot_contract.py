"""The numbers of the boot image's layout and start-up rules that the system
tests and the benchmarks judge against. They are written down here once,
apart from the image's own definitions (include/image_layout.h), so that a
wrong number there shows as a failure instead of being followed."""

KERNEL_TEXT_OFFSET = 0x8000         # kernel destination above the memory start
HEAP_SIZE = 0x10000                 # decompressor heap above stack_top
OVERLAP_MARGIN = 0x4000             # a destination this far above the heap's end needs no copy
EARLY_CACHE_BOUND = 0x100000 + 0x4000 - 8   # above bss_end: caches on at once from there
PAGE_TABLE_SIZE = 0x4000            # the identity map, 16 KiB below the destination
KEPT_REGION_BELOW_DESTINATION = 0x5000      # the EFI stub's kept region starts there
KEPT_REGION_SIZE = 0x2000000        # and holds 32 MiB at least


def copy_destination(destination, kernel_size):
    """Where the image copies itself when the kernel would overwrite it."""
    return (destination + kernel_size + 0x900) & ~0xFF
