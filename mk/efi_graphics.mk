# The graphics test kernel of the graphics system tests (tests/system/
# efi_graphics, run by `make system`): UEFI firmware with a ramfb display
# boots the image around it; it reports the framebuffer table and draws a
# pattern, and the host takes the screen through QEMU's monitor.
#
#   make efi-graphics-kernel       builds $(EFI_GRAPHICS_KERNEL)

EFI_GRAPHICS_DIR := $(BUILD)/efi-graphics
EFI_GRAPHICS_KERNEL := $(EFI_GRAPHICS_DIR)/kernel.bin
EFI_GRAPHICS_KERNEL_SOURCES := tests/kernel/entry.S tests/kernel/semihosting.cpp \
    tests/kernel/report.cpp $(wildcard tests/system/firmware_kernel/*.cpp) \
    $(wildcard tests/system/efi_graphics/*.cpp)

.PHONY: efi-graphics-kernel
efi-graphics-kernel: $(EFI_GRAPHICS_KERNEL)

$(eval $(call bare_kernel_rules,$(EFI_GRAPHICS_DIR),$(EFI_GRAPHICS_KERNEL_SOURCES)))

$(EFI_GRAPHICS_KERNEL): $(EFI_GRAPHICS_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ 0
