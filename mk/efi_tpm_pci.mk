# System tests of the TPM event log and the PCI bus-master disable under
# UEFI firmware (tests/system/efi_tpm_pci): the firmware boots the image
# around the probe kernel, with or without a TPM 2.0 (swtpm) and with a
# PCI-to-PCI bridge that has a device behind it; the probe reports the TPM
# log table, the final-events table and the bridges' command words.
#
#   make efi-tpm-pci-system     runs them
#   make efi-tpm-pci-probe      builds $(EFI_TPM_PCI_PROBE)

EFI_TPM_PCI_DIR := $(BUILD)/efi-tpm-pci
EFI_TPM_PCI_PROBE := $(EFI_TPM_PCI_DIR)/probe.bin
EFI_TPM_PCI_PROBE_SOURCES := tests/kernel/entry.S tests/kernel/semihosting.cpp \
    tests/kernel/report.cpp $(wildcard tests/system/efi_tpm_pci/*.cpp)
EFI_TPM_PCI_PROBE_OBJECTS := $(patsubst %,$(EFI_TPM_PCI_DIR)/obj/%.o,$(EFI_TPM_PCI_PROBE_SOURCES))
# The test kernel's flags (mk/test_kernel.mk, read after this file).
EFI_TPM_PCI_PROBE_FLAGS = $(TEST_KERNEL_FLAGS) -I.

TEST_TARGETS += efi-tpm-pci-system

.PHONY: efi-tpm-pci-system efi-tpm-pci-probe
efi-tpm-pci-probe: $(EFI_TPM_PCI_PROBE)

efi-tpm-pci-system: $(EFI_TPM_PCI_PROBE) | $(SETUP_STAMP)
	@MAKE="$(MAKE)" $(PYTHON) tests/system/efi_tpm_pci/run_tpm_pci_tests.py \
	    --build $(abspath $(BUILD)) --kernel $(abspath $(EFI_TPM_PCI_PROBE)) $(TESTS)

$(EFI_TPM_PCI_DIR)/obj/%.cpp.o: %.cpp | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  CXX     $<"
	@$(CXX) $(EFI_TPM_PCI_PROBE_FLAGS) -std=gnu++17 -fno-exceptions -fno-rtti \
	    -fno-threadsafe-statics -nostdinc++ -MMD -MP -c $< -o $@

$(EFI_TPM_PCI_DIR)/obj/%.S.o: %.S | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  AS      $<"
	@$(CC) $(EFI_TPM_PCI_PROBE_FLAGS) -MMD -MP -c $< -o $@

-include $(EFI_TPM_PCI_PROBE_OBJECTS:.o=.d)

$(EFI_TPM_PCI_DIR)/probe.elf: $(EFI_TPM_PCI_PROBE_OBJECTS) tests/kernel/kernel.ld
	@echo "  LD      $@"
	@$(LD) -T tests/kernel/kernel.ld --gc-sections --no-undefined -o $@ $(EFI_TPM_PCI_PROBE_OBJECTS)

$(EFI_TPM_PCI_DIR)/linked.bin: $(EFI_TPM_PCI_DIR)/probe.elf
	@$(OBJCOPY) -O binary $< $@

$(EFI_TPM_PCI_PROBE): $(EFI_TPM_PCI_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0
