"""The loaders that stand in for a bootloader or for firmware: QEMU's
generic loader loads a loader's ELF and starts the CPU in it, and writes
its parameter block at the address of the block's symbol in that ELF."""
import images


def start_with_parameters(machine, elf, block, words):
    """machine with words at elf's symbol block and the CPU started in elf."""
    return machine.place_words(images.symbols(elf)[block], words).start_elf(elf)


def test_loader(machine, elf, entry, mode=0, r0=0, r1=0, r2=0, fill=(0, 0)):
    """tests/loader: fills [fill[0], fill[1]) with its pattern and enters
    entry with r0, r1 and r2, in mode (a CPSR mode, IRQ and FIQ unmasked;
    0: the mode QEMU started in)."""
    return start_with_parameters(machine, elf, "loader_parameters",
                                 [entry, mode, r0, r1, r2, *fill])


def hyp_mmu_loader(machine, elf, entry, r0, r1, r2):
    """tests/system/hyp's HYP-MMU loader: turns its HYP identity map on and
    enters entry in HYP mode with r0, r1 and r2."""
    return start_with_parameters(machine, elf, "hyp_mmu_parameters", [entry, r0, r1, r2])
