# The test loader (tests/loader): a bootloader stand-in that QEMU's generic
# loader places and starts; the system tests give it its parameters.
#
#   make test-loader      builds $(TEST_LOADER)

TEST_LOADER_DIR := $(BUILD)/test-loader
TEST_LOADER := $(TEST_LOADER_DIR)/loader.elf

.PHONY: test-loader
test-loader: $(TEST_LOADER)

$(TEST_LOADER_DIR)/loader.o: tests/loader/loader.S tests/loader/fill_pattern.h boot/asm_macros.h \
    include/arm/cpu_bits.h | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  AS      $<"
	@$(CC) -marm -c $< -o $@

$(TEST_LOADER): $(TEST_LOADER_DIR)/loader.o tests/loader/loader.ld
	@echo "  LD      $@"
	@$(LD) -T tests/loader/loader.ld --no-undefined -o $@ $<
