# QEMU system tests (tests/system), every group in one parallel run: the
# bootloader road and the HYP roads (through QEMU's own loader or the test
# loaders), the traces of the cache calls on both roads (through QEMU's
# gdbstub), the cache enable on every core group of the processor table,
# the bare-metal checks of the HYP stub and the semihosting character
# output, under UEFI firmware the EFI stub's main road, the graphics
# output, the TPM log and PCI bus-master disable, and the boot sources, and
# under U-Boot both roads. Every QEMU run, here and in `make run` and
# `make bench`, is built and started by tests/system/qemu_machine.py.
# Each test boots an image under qemu-system-arm and judges what its kernel
# reports. `make system TESTS="a b"` runs only the named tests.
#
# run-qemu boots the default image (around the demo kernel) with QEMU's
# loader and shows the demo kernel's report.

TEST_TARGETS += system
RUN_TARGETS += run-qemu

.PHONY: system run-qemu

# The kernels, programs and loaders are named by their phony targets: their
# paths are defined in files included after this one.
system: test-kernels test-loader hyp-mmu-loader cache-probe hyp-stub-program putc-check-program \
    efi-test-kernel efi-graphics-kernel efi-tpm-pci-probe efi-sources-probe | $(SETUP_STAMP)
	@MAKE="$(MAKE)" $(PYTHON) tests/system/run_system_tests.py --build $(BUILD) \
	    --small-kernel $(TEST_KERNEL_SMALL) --large-kernel $(TEST_KERNEL_LARGE) \
	    --loader $(TEST_LOADER) --hyp-mmu-loader $(HYP_MMU_LOADER) --cache-probe $(CACHE_PROBE) \
	    --hyp-stub-program $(HYP_STUB_TEST_BIN) --putc-check-program $(PUTC_CHECK_BIN) \
	    --efi-kernel $(EFI_KERNEL) --efi-large-kernel $(EFI_KERNEL_LARGE) \
	    --efi-huge-kernel $(EFI_KERNEL_HUGE) \
	    --graphics-kernel $(EFI_GRAPHICS_KERNEL) --tpm-pci-probe $(EFI_TPM_PCI_PROBE) \
	    --sources-probe $(EFI_SOURCES_PROBE) --sources-4mib-probe $(EFI_SOURCES_PROBE_4MIB) $(TESTS)

run-qemu: $(IMAGE)
	@$(PYTHON) scripts/qemu-boot $(IMAGE)
