# The semihosting character output on its own: a bare-metal program that
# links boot/putc_semihosting.cpp, built as the image builds it, which the
# system tests run under QEMU's virt machine without semihosting, so that
# its SVC is taken as a debugger that catches the vector takes it
# (tests/system/cases_bare_metal.py, run by `make system`).
#
#   make putc-check-program    builds $(PUTC_CHECK_BIN)

PUTC_CHECK_DIR := $(BUILD)/putc_semihosting_check
PUTC_CHECK_BIN := $(PUTC_CHECK_DIR)/program.bin
PUTC_CHECK_SOURCES := tests/putc_semihosting/entry.S tests/putc_semihosting/putc_check.cpp \
    tests/bare_metal/expect.cpp
PUTC_CHECK_OBJECTS := $(patsubst %,$(PUTC_CHECK_DIR)/%.o,$(PUTC_CHECK_SOURCES)) \
    $(PUTC_CHECK_DIR)/boot/putc_semihosting.cpp.o
PUTC_CHECK_FLAGS := -march=armv7-a -marm -mfloat-abi=soft -ffreestanding -fno-pic \
    -O2 -fno-unwind-tables -fno-asynchronous-unwind-tables $(TARGET_CXX_DIALECT) \
    -Wall -Wextra -I. -Iinclude

.PHONY: putc-check-program
putc-check-program: $(PUTC_CHECK_BIN)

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
