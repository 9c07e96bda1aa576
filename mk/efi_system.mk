# The EFI test kernel of the system tests under real UEFI firmware
# (AAVMF32 from qemu-efi-arm; tests/system/efi, run by `make system`): the
# firmware starts the boot image as an EFI application with load options;
# the EFI test kernel (tests/system/efi/kernel, built from the test
# kernel's pieces) reports the hand-over, the tree, the final memory map
# and the configuration tables.

EFI_KERNEL_DIR := $(BUILD)/efi-test-kernel
EFI_KERNEL := $(EFI_KERNEL_DIR)/kernel.bin
EFI_KERNEL_LARGE := $(EFI_KERNEL_DIR)/large.bin
EFI_KERNEL_HUGE := $(EFI_KERNEL_DIR)/huge.bin
EFI_KERNEL_SOURCES := tests/kernel/entry.S tests/kernel/entry_report.cpp tests/kernel/cpu_registers.S \
    tests/kernel/semihosting.cpp tests/kernel/report.cpp tests/kernel/device_tree_dump.cpp \
    tests/kernel/crc32.cpp tests/kernel/image_check.cpp tests/kernel/handover_control.cpp \
    $(wildcard tests/system/firmware_kernel/*.cpp) \
    $(wildcard tests/system/efi/kernel/*.cpp)

.PHONY: efi-test-kernel
efi-test-kernel: $(EFI_KERNEL) $(EFI_KERNEL_LARGE) $(EFI_KERNEL_HUGE)

$(eval $(call bare_kernel_rules,$(EFI_KERNEL_DIR),$(EFI_KERNEL_SOURCES)))

$(EFI_KERNEL): $(EFI_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0x4000

# 21 MiB: the decoded kernel fills most of the 32 MiB kernel region.
$(EFI_KERNEL_LARGE): $(EFI_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0x1500000

# 34 MiB, mostly compressible text: with a bss the decoded kernel reaches
# past the 32 MiB kernel region.
$(EFI_KERNEL_HUGE): $(EFI_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py --compressible $< $@ 0x2200000

# run-efi boots the default image (around the demo kernel) under the UEFI
# firmware and shows the firmware console and the demo kernel's report.
RUN_TARGETS += run-efi
.PHONY: run-efi
run-efi: $(IMAGE)
	@$(PYTHON) scripts/qemu-boot --uefi $(IMAGE)
