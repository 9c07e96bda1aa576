# The test kernel (tests/kernel): a position-independent bare-metal payload
# that reports through semihosting what the boot image handed over. It comes
# in two sizes from the same code: small (no self-copy under QEMU's -kernel)
# and large (QEMU's -kernel placement forces the self-copy).
#
#   make test-kernels     builds $(TEST_KERNEL_SMALL) and $(TEST_KERNEL_LARGE)

TEST_KERNEL_DIR := $(BUILD)/test-kernel
TEST_KERNEL_SMALL := $(TEST_KERNEL_DIR)/small.bin
TEST_KERNEL_LARGE := $(TEST_KERNEL_DIR)/large.bin
TEST_KERNEL_SMALL_SIZE := 0x4000
TEST_KERNEL_LARGE_SIZE := 0x1500000

# Built for ARMv4 so the same kernel runs on every core the image supports;
# newer registers are read only after the identification registers say so.
TEST_KERNEL_FLAGS := $(filter-out -march=% -I%,$(TARGET_FLAGS)) -march=armv4 \
    -include include/no_got.h
TEST_KERNEL_SOURCES := $(wildcard tests/kernel/*.S tests/kernel/*.cpp) \
    tests/system/firmware_kernel/tree_lookup.cpp

.PHONY: test-kernels
test-kernels: $(TEST_KERNEL_SMALL) $(TEST_KERNEL_LARGE)

$(eval $(call bare_kernel_rules,$(TEST_KERNEL_DIR),$(TEST_KERNEL_SOURCES)))

$(TEST_KERNEL_SMALL): $(TEST_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ $(TEST_KERNEL_SMALL_SIZE)

$(TEST_KERNEL_LARGE): $(TEST_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ $(TEST_KERNEL_LARGE_SIZE)
