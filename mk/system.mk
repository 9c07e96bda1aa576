# QEMU system tests (tests/system): each builds the image it needs and boots
# it under qemu-system-arm, through QEMU's own loader or the test loader,
# and judges what the test kernel reports. `make system TESTS="a b"` runs
# only the named tests.
#
# run-qemu boots the default image (around the demo kernel) with QEMU's
# loader and shows the demo kernel's report.

TEST_TARGETS += system
RUN_TARGETS += run-qemu

.PHONY: system run-qemu

# The kernels and the loader are named by their phony targets: their paths
# are defined in files included after this one.
system: test-kernels test-loader hyp-mmu-loader | $(SETUP_STAMP)
	@MAKE="$(MAKE)" $(PYTHON) tests/system/run_system_tests.py \
	    --build $(abspath $(BUILD)) --small-kernel $(abspath $(TEST_KERNEL_SMALL)) \
	    --large-kernel $(abspath $(TEST_KERNEL_LARGE)) --loader $(abspath $(TEST_LOADER)) $(TESTS)

run-qemu: $(IMAGE)
	@$(PYTHON) scripts/qemu-boot $(IMAGE)
