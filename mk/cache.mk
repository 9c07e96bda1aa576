# Cache and MMU control: the per-processor table of the built image, and the
# cache probe kernel that the system tests boot on one core of every group
# of the table that QEMU emulates (tests/system/cache, run by `make system`).
#
#   make check-cache-table    the table read out of $(IMAGE)
#   make cache-probe          builds $(CACHE_PROBE)

.PHONY: check-cache-table cache-probe

check-cache-table: $(IMAGE)
	$(PYTHON) tests/image/check_cache_table.py $(IMAGE) $(IMAGE_ELF)

CACHE_PROBE_DIR := $(BUILD)/cache-probe
CACHE_PROBE := $(CACHE_PROBE_DIR)/probe.bin
CACHE_PROBE_SIZE := 0x4000
# The test kernel's pieces but its main, and the probe's own main.
CACHE_PROBE_SOURCES := $(filter-out tests/kernel/kernel_main.cpp,\
    $(wildcard tests/kernel/*.S tests/kernel/*.cpp)) \
    tests/system/firmware_kernel/tree_lookup.cpp \
    tests/system/cache/cache_probe_main.cpp tests/system/cache/probe_registers.S

cache-probe: $(CACHE_PROBE)

$(eval $(call bare_kernel_rules,$(CACHE_PROBE_DIR),$(CACHE_PROBE_SOURCES)))

$(CACHE_PROBE): $(CACHE_PROBE_DIR)/linked.bin tests/kernel/finish_kernel.py
	@echo "  KERNEL  $@"
	@$(PYTHON) tests/kernel/finish_kernel.py $< $@ $(CACHE_PROBE_SIZE)

TEST_TARGETS += check-cache-table
