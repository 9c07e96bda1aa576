# System tests of the graphics output (tests/system/efi_graphics): UEFI
# firmware with a ramfb display boots the image around the graphics test
# kernel, which reports the framebuffer table and draws a pattern; the host
# takes the screen through QEMU's monitor and checks it.
#
#   make efi-graphics-system       runs them
#   make efi-graphics-kernel       builds $(EFI_GRAPHICS_KERNEL)

EFI_GRAPHICS_DIR := $(BUILD)/efi-graphics
EFI_GRAPHICS_KERNEL := $(EFI_GRAPHICS_DIR)/kernel.bin
EFI_GRAPHICS_KERNEL_SOURCES := tests/kernel/entry.S tests/kernel/semihosting.cpp \
    tests/kernel/report.cpp $(wildcard tests/system/efi_graphics/*.cpp)
EFI_GRAPHICS_KERNEL_OBJECTS := $(patsubst %,$(EFI_GRAPHICS_DIR)/obj/%.o,$(EFI_GRAPHICS_KERNEL_SOURCES))
# The test kernel's flags (mk/test_kernel.mk), with the shared headers.
EFI_GRAPHICS_KERNEL_FLAGS = $(TEST_KERNEL_FLAGS) -Iinclude -I.

TEST_TARGETS += efi-graphics-system

.PHONY: efi-graphics-system efi-graphics-kernel
efi-graphics-kernel: $(EFI_GRAPHICS_KERNEL)

efi-graphics-system: $(EFI_GRAPHICS_KERNEL) | $(SETUP_STAMP)
	@MAKE="$(MAKE)" $(PYTHON) tests/system/efi_graphics/run_graphics_tests.py \
	    --build $(abspath $(BUILD)) --kernel $(abspath $(EFI_GRAPHICS_KERNEL)) $(TESTS)

$(EFI_GRAPHICS_DIR)/obj/%.cpp.o: %.cpp | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  CXX     $<"
	@$(CXX) $(EFI_GRAPHICS_KERNEL_FLAGS) -std=gnu++17 -fno-exceptions -fno-rtti \
	    -fno-threadsafe-statics -nostdinc++ -MMD -MP -c $< -o $@

$(EFI_GRAPHICS_DIR)/obj/%.S.o: %.S | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  AS      $<"
	@$(CC) $(EFI_GRAPHICS_KERNEL_FLAGS) -MMD -MP -c $< -o $@

-include $(EFI_GRAPHICS_KERNEL_OBJECTS:.o=.d)

$(EFI_GRAPHICS_DIR)/kernel.elf: $(EFI_GRAPHICS_KERNEL_OBJECTS) tests/kernel/kernel.ld
	@echo "  LD      $@"
	@$(LD) -T tests/kernel/kernel.ld --gc-sections --no-undefined \
	    -Map=$(EFI_GRAPHICS_DIR)/kernel.map -o $@ $(EFI_GRAPHICS_KERNEL_OBJECTS)

$(EFI_GRAPHICS_DIR)/linked.bin: $(EFI_GRAPHICS_DIR)/kernel.elf
	@$(OBJCOPY) -O binary $< $@

$(EFI_GRAPHICS_KERNEL): $(EFI_GRAPHICS_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0
