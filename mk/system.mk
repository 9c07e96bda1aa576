# QEMU system tests (tests/system), every group in one parallel run: the
# bootloader road and the HYP roads (through QEMU's own loader or the test
# loaders), the traces of the cache calls on both roads (through QEMU's
# gdbstub), under UEFI firmware the EFI stub's main road, the graphics
# output, the TPM log and PCI bus-master disable, and the boot sources, and
# under U-Boot both roads. The system tests, `make run` and `make bench`
# start QEMU through tests/system/qemu_machine.py.
# Each test boots an image under qemu-system-arm and judges what its kernel
# reports. `make system TESTS="a b"` runs only the named tests.
#
# run-qemu boots the default image (around the demo kernel) with QEMU's
# loader and shows the demo kernel's report.

TEST_TARGETS += system
RUN_TARGETS += run-qemu

.PHONY: system run-qemu

# The kernels and the loader are named by their phony targets: their paths
# are defined in files included after this one.
system: test-kernels test-loader hyp-mmu-loader efi-test-kernel efi-graphics-kernel \
    efi-tpm-pci-probe efi-sources-probe | $(SETUP_STAMP)
	@MAKE="$(MAKE)" $(PYTHON) tests/system/run_system_tests.py --build $(BUILD) \
	    --small-kernel $(TEST_KERNEL_SMALL) --large-kernel $(TEST_KERNEL_LARGE) \
	    --loader $(TEST_LOADER) --hyp-mmu-loader $(HYP_MMU_LOADER) --efi-kernel $(EFI_KERNEL) \
	    --efi-large-kernel $(EFI_KERNEL_LARGE) --efi-huge-kernel $(EFI_KERNEL_HUGE) \
	    --graphics-kernel $(EFI_GRAPHICS_KERNEL) --tpm-pci-probe $(EFI_TPM_PCI_PROBE) \
	    --sources-probe $(EFI_SOURCES_PROBE) --sources-4mib-probe $(EFI_SOURCES_PROBE_4MIB) $(TESTS)

run-qemu: $(IMAGE)
	@$(PYTHON) scripts/qemu-boot $(IMAGE)
