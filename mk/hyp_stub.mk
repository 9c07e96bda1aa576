# The hypervisor stub on its own: a bare-metal program that links
# boot/hyp_stub.S, which the system tests run under QEMU's virt machine with
# the virtualisation extensions, once per CPU model (tests/system/
# cases_bare_metal.py, run by `make system`).
#
#   make hyp-stub-program      builds $(HYP_STUB_TEST_BIN)

HYP_STUB_TEST_DIR := $(BUILD)/hyp_stub_test
HYP_STUB_TEST_BIN := $(HYP_STUB_TEST_DIR)/program.bin
HYP_STUB_TEST_SOURCES := tests/hyp_stub/entry.S tests/hyp_stub/hyp_stub_test.cpp \
    tests/hyp_stub/report.cpp tests/bare_metal/expect.cpp boot/hyp_stub.S lib/string.cpp
HYP_STUB_TEST_OBJECTS := $(patsubst %,$(HYP_STUB_TEST_DIR)/%.o,$(HYP_STUB_TEST_SOURCES))
HYP_STUB_TEST_FLAGS := -march=armv7-a -marm -mfloat-abi=soft -ffreestanding -fno-pic \
    -O2 -fno-unwind-tables -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns \
    $(TARGET_CXX_DIALECT) -Wall -Wextra -I. -Iinclude -Ilib/include

.PHONY: hyp-stub-program
hyp-stub-program: $(HYP_STUB_TEST_BIN)

$(HYP_STUB_TEST_DIR)/%.o: % | $(SETUP_STAMP)
	@mkdir -p $(@D)
	$(CXX) $(HYP_STUB_TEST_FLAGS) -MMD -MP -c $< -o $@

-include $(HYP_STUB_TEST_OBJECTS:.o=.d)

$(HYP_STUB_TEST_DIR)/program.elf: $(HYP_STUB_TEST_OBJECTS) tests/hyp_stub/program.ld
	$(LD) -T tests/hyp_stub/program.ld --no-undefined -o $@ $(HYP_STUB_TEST_OBJECTS)

$(HYP_STUB_TEST_BIN): $(HYP_STUB_TEST_DIR)/program.elf
	$(OBJCOPY) -O binary $< $@

# The HYP-MMU loader of the HYP system tests (tests/system/hyp): it enters
# loader_reentry in HYP mode with a HYP identity map on.
HYP_MMU_LOADER_DIR := $(BUILD)/hyp-mmu-loader
HYP_MMU_LOADER := $(HYP_MMU_LOADER_DIR)/loader.elf

.PHONY: hyp-mmu-loader
hyp-mmu-loader: $(HYP_MMU_LOADER)

$(HYP_MMU_LOADER_DIR)/loader.o: tests/system/hyp/hyp_mmu_loader.S | $(SETUP_STAMP)
	@mkdir -p $(@D)
	$(CC) -marm -I. -MMD -MP -c $< -o $@

-include $(HYP_MMU_LOADER_DIR)/loader.d

$(HYP_MMU_LOADER): $(HYP_MMU_LOADER_DIR)/loader.o tests/system/hyp/hyp_mmu_loader.ld
	$(LD) -T tests/system/hyp/hyp_mmu_loader.ld --no-undefined -o $@ $<
