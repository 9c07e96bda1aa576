# The probe kernel of the TPM and PCI system tests (tests/system/
# efi_tpm_pci, run by `make system`): UEFI firmware boots the image around
# it, with or without a TPM 2.0 (swtpm) and with a PCI-to-PCI bridge that
# has a device behind it; the probe reports the TPM log table, the
# final-events table and the bridges' command words.
#
#   make efi-tpm-pci-probe      builds $(EFI_TPM_PCI_PROBE)

EFI_TPM_PCI_DIR := $(BUILD)/efi-tpm-pci
EFI_TPM_PCI_PROBE := $(EFI_TPM_PCI_DIR)/probe.bin
EFI_TPM_PCI_PROBE_SOURCES := tests/kernel/entry.S tests/kernel/entry_report.cpp tests/kernel/semihosting.cpp \
    tests/kernel/report.cpp $(wildcard tests/system/firmware_kernel/*.cpp) \
    $(wildcard tests/system/efi_tpm_pci/*.cpp)

.PHONY: efi-tpm-pci-probe
efi-tpm-pci-probe: $(EFI_TPM_PCI_PROBE)

$(eval $(call bare_kernel_rules,$(EFI_TPM_PCI_DIR),$(EFI_TPM_PCI_PROBE_SOURCES)))

$(EFI_TPM_PCI_PROBE): $(EFI_TPM_PCI_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0
