# System tests of the random seed, the "dtb=" files and the initial RAM
# disk under UEFI firmware (tests/system/efi_sources): the firmware boots
# the image around the probe kernel, with or without an RNG device, from a
# FAT boot volume through its shell, or with an initrd through -initrd; the
# probe reports the seed table, the tree and the initrd's CRC-32.
#
#   make efi-sources-system     runs them
#   make efi-sources-probe      builds $(EFI_SOURCES_PROBE)

EFI_SOURCES_DIR := $(BUILD)/efi-sources
EFI_SOURCES_PROBE := $(EFI_SOURCES_DIR)/probe.bin
EFI_SOURCES_PROBE_SOURCES := tests/kernel/entry.S tests/kernel/semihosting.cpp \
    tests/kernel/report.cpp tests/kernel/crc32.cpp tests/system/efi_tpm_pci/tree_lookup.cpp \
    $(wildcard tests/system/efi_sources/*.cpp)
EFI_SOURCES_PROBE_OBJECTS := $(patsubst %,$(EFI_SOURCES_DIR)/obj/%.o,$(EFI_SOURCES_PROBE_SOURCES))
# The test kernel's flags (mk/test_kernel.mk, read after this file).
EFI_SOURCES_PROBE_FLAGS = $(TEST_KERNEL_FLAGS) -I.

TEST_TARGETS += efi-sources-system

.PHONY: efi-sources-system efi-sources-probe
efi-sources-probe: $(EFI_SOURCES_PROBE)

efi-sources-system: $(EFI_SOURCES_PROBE) | $(SETUP_STAMP)
	@MAKE="$(MAKE)" $(PYTHON) tests/system/efi_sources/run_efi_sources_tests.py \
	    --build $(abspath $(BUILD)) --kernel $(abspath $(EFI_SOURCES_PROBE)) $(TESTS)

$(EFI_SOURCES_DIR)/obj/%.cpp.o: %.cpp | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  CXX     $<"
	@$(CXX) $(EFI_SOURCES_PROBE_FLAGS) -std=gnu++17 -fno-exceptions -fno-rtti \
	    -fno-threadsafe-statics -nostdinc++ -MMD -MP -c $< -o $@

$(EFI_SOURCES_DIR)/obj/%.S.o: %.S | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  AS      $<"
	@$(CC) $(EFI_SOURCES_PROBE_FLAGS) -MMD -MP -c $< -o $@

-include $(EFI_SOURCES_PROBE_OBJECTS:.o=.d)

$(EFI_SOURCES_DIR)/probe.elf: $(EFI_SOURCES_PROBE_OBJECTS) tests/kernel/kernel.ld
	@echo "  LD      $@"
	@$(LD) -T tests/kernel/kernel.ld --gc-sections --no-undefined -o $@ $(EFI_SOURCES_PROBE_OBJECTS)

$(EFI_SOURCES_DIR)/linked.bin: $(EFI_SOURCES_DIR)/probe.elf
	@$(OBJCOPY) -O binary $< $@

$(EFI_SOURCES_PROBE): $(EFI_SOURCES_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0
