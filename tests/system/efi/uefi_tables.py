"""The UEFI structures that the EFI test kernel writes to host files, and
the virtual addresses that runtime regions must get."""
import struct

EFI_MEMORY_RUNTIME = 1 << 63
RUNTIME_VIRT_BASE = 0x20000000
MEMORY_TYPES = {1: "LoaderCode", 2: "LoaderData", 3: "BootServicesCode",
                4: "BootServicesData", 5: "RuntimeServicesCode", 6: "RuntimeServicesData",
                7: "Conventional"}


def descriptors(blob, desc_size):
    """(type, physical, virtual, pages, attribute) of every descriptor."""
    return [struct.unpack_from("<I4xQQQQ", blob, off) for off in range(0, len(blob), desc_size)]


def expected_virtual(memory_map):
    """physical start -> virtual start the runtime regions must carry."""
    base, out = RUNTIME_VIRT_BASE, {}
    for _, phys, _, pages, attribute in memory_map:
        if not attribute & EFI_MEMORY_RUNTIME:
            continue
        paddr = phys & ~0xFFFF
        size = pages * 4096 + (phys - paddr)
        align = 0x200000 if phys & 0x1FFFFF == 0 and size >= 0x200000 else 0x10000
        base = ((base - 1) | (align - 1)) + 1
        out[phys] = base + (phys - paddr)
        base += size
    return out
