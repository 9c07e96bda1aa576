# System tests under real UEFI firmware (AAVMF32 from qemu-efi-arm): the
# firmware starts the boot image as an EFI application with load options;
# the EFI test kernel (tests/system/efi/kernel, built from the test
# kernel's pieces) reports the hand-over, the tree, the final memory map
# and the configuration tables. `make efi-system TESTS="a b"` runs only
# the named tests.

EFI_KERNEL_DIR := $(BUILD)/efi-test-kernel
EFI_KERNEL := $(EFI_KERNEL_DIR)/kernel.bin
EFI_KERNEL_LARGE := $(EFI_KERNEL_DIR)/large.bin
EFI_KERNEL_SOURCES := tests/kernel/entry.S tests/kernel/cpu_registers.S \
    tests/kernel/semihosting.cpp tests/kernel/report.cpp tests/kernel/device_tree_dump.cpp \
    tests/kernel/crc32.cpp $(wildcard tests/system/efi/kernel/*.cpp)
EFI_KERNEL_OBJECTS := $(patsubst %,$(EFI_KERNEL_DIR)/obj/%.o,$(EFI_KERNEL_SOURCES))

TEST_TARGETS += efi-system
.PHONY: efi-system efi-test-kernel

efi-test-kernel: $(EFI_KERNEL) $(EFI_KERNEL_LARGE)

$(EFI_KERNEL_DIR)/obj/%.cpp.o: %.cpp | $(SETUP_STAMP)
	@mkdir -p $(@D)
	$(CXX) $(TEST_KERNEL_FLAGS) -I. -std=gnu++17 -fno-exceptions -fno-rtti \
	    -fno-threadsafe-statics -nostdinc++ -MMD -MP -c $< -o $@

$(EFI_KERNEL_DIR)/obj/%.S.o: %.S | $(SETUP_STAMP)
	@mkdir -p $(@D)
	$(CC) $(TEST_KERNEL_FLAGS) -MMD -MP -c $< -o $@

-include $(EFI_KERNEL_OBJECTS:.o=.d)

$(EFI_KERNEL_DIR)/kernel.elf: $(EFI_KERNEL_OBJECTS) tests/kernel/kernel.ld
	$(LD) -T tests/kernel/kernel.ld --gc-sections --no-undefined -o $@ $(EFI_KERNEL_OBJECTS)

$(EFI_KERNEL_DIR)/linked.bin: $(EFI_KERNEL_DIR)/kernel.elf
	$(OBJCOPY) -O binary $< $@

$(EFI_KERNEL): $(EFI_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0x4000

# 21 MiB: the decoded kernel fills most of the 32 MiB kernel region.
$(EFI_KERNEL_LARGE): $(EFI_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0x1500000

efi-system: efi-test-kernel | $(SETUP_STAMP)
	@MAKE="$(MAKE)" $(PYTHON) tests/system/efi/run_efi_tests.py --build $(abspath $(BUILD)) \
	    --kernel $(abspath $(EFI_KERNEL)) --large-kernel $(abspath $(EFI_KERNEL_LARGE)) $(TESTS)

# run-efi boots the default image (around the demo kernel) under the UEFI
# firmware and shows the firmware console and the demo kernel's report.
RUN_TARGETS += run-efi
.PHONY: run-efi
run-efi: $(IMAGE)
	@$(PYTHON) tests/system/efi/firmware_boot.py $(IMAGE)
