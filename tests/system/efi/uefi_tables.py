"""The UEFI structures that the EFI test kernel writes to host files, and
the virtual addresses that runtime regions must get."""
import struct
import uuid

EFI_MEMORY_RUNTIME = 1 << 63
RUNTIME_VIRT_BASE = 0x20000000
CPU_STATE_GUID = uuid.UUID("ef79e4aa-3c3d-4989-b902-07a943e550d2")
MEM_RESERVE_GUID = uuid.UUID("888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2")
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


def config_tables(entries, heads):
    """GUID -> first 16 bytes of its table."""
    tables = {}
    for i in range(len(entries) // 20):
        guid = uuid.UUID(bytes_le=entries[i * 20:i * 20 + 16])
        tables[guid] = heads[i * 16:i * 16 + 16]
    return tables
