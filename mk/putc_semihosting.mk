# The semihosting character output on its own: a bare-metal program that
# links boot/putc_semihosting.cpp, built as the image builds it, and runs
# under QEMU's virt machine without semihosting, so that its SVC is taken
# as a debugger that catches the vector takes it. It reports on the UART.

PUTC_CHECK_DIR := $(BUILD)/putc_semihosting_check
PUTC_CHECK_BIN := $(PUTC_CHECK_DIR)/program.bin
PUTC_CHECK_SOURCES := tests/putc_semihosting/entry.S tests/putc_semihosting/putc_check.cpp \
    tests/bare_metal/expect.cpp
PUTC_CHECK_OBJECTS := $(patsubst %,$(PUTC_CHECK_DIR)/%.o,$(PUTC_CHECK_SOURCES)) \
    $(PUTC_CHECK_DIR)/boot/putc_semihosting.cpp.o
PUTC_CHECK_FLAGS := -march=armv7-a -marm -mfloat-abi=soft -ffreestanding -fno-pic \
    -O2 -fno-unwind-tables -fno-asynchronous-unwind-tables $(TARGET_CXX_DIALECT) \
    -Wall -Wextra -I. -Iinclude

.PHONY: putc-semihosting-check
TEST_TARGETS += putc-semihosting-check

$(PUTC_CHECK_DIR)/tests/%.o: tests/% | $(SETUP_STAMP)
	@mkdir -p $(@D)
	$(CXX) $(PUTC_CHECK_FLAGS) -MMD -MP -c $< -o $@

# The routine under test, with the image's own flags.
$(PUTC_CHECK_DIR)/boot/putc_semihosting.cpp.o: boot/putc_semihosting.cpp Makefile | $(SETUP_STAMP)
	@mkdir -p $(@D)
	$(CXX) $(TARGET_CXXFLAGS) $(OPTIMISE) $(NO_GOT_FLAGS) -MMD -MP -c $< -o $@

-include $(PUTC_CHECK_OBJECTS:.o=.d)

$(PUTC_CHECK_DIR)/program.elf: $(PUTC_CHECK_OBJECTS) tests/putc_semihosting/program.ld
	$(LD) -T tests/putc_semihosting/program.ld --no-undefined -o $@ $(PUTC_CHECK_OBJECTS)

$(PUTC_CHECK_BIN): $(PUTC_CHECK_DIR)/program.elf
	$(OBJCOPY) -O binary $< $@

putc-semihosting-check: $(PUTC_CHECK_BIN)
	QEMU_AUDIO_DRV=none timeout 30 qemu-system-arm -M virt -cpu cortex-a15 -m 64 \
	    -display none -monitor none -serial file:$(PUTC_CHECK_DIR)/uart.log -nic none \
	    -kernel $(PUTC_CHECK_BIN) < /dev/null
	@cat $(PUTC_CHECK_DIR)/uart.log
	@grep -qx 'putc semihosting check: passed' $(PUTC_CHECK_DIR)/uart.log
