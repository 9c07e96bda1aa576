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
TEST_KERNEL_SOURCES := $(wildcard tests/kernel/*.S tests/kernel/*.cpp)
TEST_KERNEL_OBJECTS := $(patsubst tests/kernel/%,$(TEST_KERNEL_DIR)/obj/%.o,$(TEST_KERNEL_SOURCES))

.PHONY: test-kernels
test-kernels: $(TEST_KERNEL_SMALL) $(TEST_KERNEL_LARGE)

$(TEST_KERNEL_DIR)/obj/%.cpp.o: tests/kernel/%.cpp | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  CXX     $<"
	@$(CXX) $(TEST_KERNEL_FLAGS) -std=gnu++17 -fno-exceptions -fno-rtti \
	    -fno-threadsafe-statics -nostdinc++ -MMD -MP -c $< -o $@

$(TEST_KERNEL_DIR)/obj/%.S.o: tests/kernel/%.S | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  AS      $<"
	@$(CC) $(TEST_KERNEL_FLAGS) -MMD -MP -c $< -o $@

-include $(TEST_KERNEL_OBJECTS:.o=.d)

$(TEST_KERNEL_DIR)/kernel.elf: $(TEST_KERNEL_OBJECTS) tests/kernel/kernel.ld
	@echo "  LD      $@"
	@$(LD) -T tests/kernel/kernel.ld --gc-sections --no-undefined \
	    -Map=$(TEST_KERNEL_DIR)/kernel.map -o $@ $(TEST_KERNEL_OBJECTS)

$(TEST_KERNEL_DIR)/linked.bin: $(TEST_KERNEL_DIR)/kernel.elf
	@$(OBJCOPY) -O binary $< $@

$(TEST_KERNEL_SMALL): $(TEST_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ $(TEST_KERNEL_SMALL_SIZE)

$(TEST_KERNEL_LARGE): $(TEST_KERNEL_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ $(TEST_KERNEL_LARGE_SIZE)
