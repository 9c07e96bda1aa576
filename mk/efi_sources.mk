# The probe kernel of the boot-source system tests (tests/system/
# efi_sources, run by `make system`): UEFI firmware boots the image around
# it, with or without an RNG device, from a FAT boot volume through its
# shell, or with an initrd through -initrd; the probe reports the seed
# table, the tree, the initrd's CRC-32 and whether its own image arrived
# intact. The 4 MiB probe (the same code padded with mixed content) gives
# the boot volume an image of a realistic size.
#
#   make efi-sources-probe      builds $(EFI_SOURCES_PROBE) and $(EFI_SOURCES_PROBE_4MIB)

EFI_SOURCES_DIR := $(BUILD)/efi-sources
EFI_SOURCES_PROBE := $(EFI_SOURCES_DIR)/probe.bin
EFI_SOURCES_PROBE_4MIB := $(EFI_SOURCES_DIR)/probe-4mib.bin
EFI_SOURCES_PROBE_SOURCES := tests/kernel/entry.S tests/kernel/entry_report.cpp tests/kernel/semihosting.cpp \
    tests/kernel/report.cpp tests/kernel/crc32.cpp tests/kernel/image_check.cpp \
    $(wildcard tests/system/firmware_kernel/*.cpp) $(wildcard tests/system/efi_sources/*.cpp)

.PHONY: efi-sources-probe
efi-sources-probe: $(EFI_SOURCES_PROBE) $(EFI_SOURCES_PROBE_4MIB)

$(eval $(call bare_kernel_rules,$(EFI_SOURCES_DIR),$(EFI_SOURCES_PROBE_SOURCES)))

$(EFI_SOURCES_PROBE): $(EFI_SOURCES_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0

$(EFI_SOURCES_PROBE_4MIB): $(EFI_SOURCES_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0x400000
