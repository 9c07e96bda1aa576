# Cache and MMU control: the per-processor table of the built image, and the
# QEMU CPU matrix that boots a cache probe kernel on one core of every group
# of the table that QEMU emulates.
#
#   make check-cache-table    the table read out of $(IMAGE)
#   make cache-test           the CPU matrix and the early and deferred paths

.PHONY: check-cache-table cache-test

check-cache-table: $(IMAGE)
	$(PYTHON) tests/image/check_cache_table.py $(IMAGE) $(IMAGE_ELF)

CACHE_TEST_DIR := $(BUILD)/cache-test
CACHE_PROBE := $(CACHE_TEST_DIR)/probe.bin
CACHE_PROBE_SIZE := 0x4000
# The test kernel's pieces but its main, and the probe's own main.
CACHE_PROBE_SOURCES := $(filter-out tests/kernel/kernel_main.cpp,\
    $(wildcard tests/kernel/*.S tests/kernel/*.cpp)) \
    tests/system/firmware_kernel/tree_lookup.cpp \
    tests/system/cache/cache_probe_main.cpp tests/system/cache/probe_registers.S

$(eval $(call bare_kernel_rules,$(CACHE_TEST_DIR),$(CACHE_PROBE_SOURCES)))

$(CACHE_PROBE): $(CACHE_TEST_DIR)/linked.bin tests/kernel/finish_kernel.py
	$(PYTHON) tests/kernel/finish_kernel.py $< $@ $(CACHE_PROBE_SIZE)

# One boot image around the probe per architecture the matrix uses: ARMv7-A
# for the Cortex cores, ARMv4 (the oldest supported) for all the others.
CACHE_ARCHES := armv7-a armv4
cache_image = $(CACHE_TEST_DIR)/image-$(1)/orvex-boot.img

.PHONY: $(addprefix cache-image-,$(CACHE_ARCHES))
$(addprefix cache-image-,$(CACHE_ARCHES)): cache-image-%: $(CACHE_PROBE)
	$(MAKE) --no-print-directory image ARCH=$* KERNEL=$(CACHE_PROBE) \
	    IMAGE_DIR=$(CACHE_TEST_DIR)/image-$*

# The matrix. Each case: image architecture, address the image runs at when
# it builds its page table, table entry the core must reach, cache path, and
# the QEMU machine. QEMU's -kernel puts a raw image at RAM base + 0x10000 and
# enters it in supervisor mode from a few instructions at the RAM base; the
# destination is then RAM base + 0x8000, below the image: the early path.
cache_case_cortex-a15 := armv7-a 0x40010000 18 early -M virt -cpu cortex-a15 -m 128
cache_case_cortex-a7 := armv7-a 0x40010000 18 early -M virt -cpu cortex-a7 -m 128
cache_case_cortex-a9 := armv7-a 0x60010000 18 early -M vexpress-a9 -cpu cortex-a9 -m 128
cache_case_cortex-a8 := armv7-a 0x70010000 18 early -M realview-pb-a8 -cpu cortex-a8 -m 128
cache_case_arm1136 := armv4 0x00010000 17 early -M realview-eb -cpu arm1136 -m 128
cache_case_arm1176 := armv4 0x00010000 18 early -M realview-eb -cpu arm1176 -m 128
cache_case_arm926 := armv4 0x00010000 6 early -M versatilepb -cpu arm926 -m 128
cache_case_arm1026 := armv4 0x00010000 16 early -M integratorcp -cpu arm1026 -m 128
cache_case_arm946 := armv4 0x00010000 5 early -M integratorcp -cpu arm946 -m 128
cache_case_sa1110 := armv4 0xc0010000 9 early -M collie -cpu sa1110 -m 512
cache_case_pxa270 := armv4 0xa0010000 15 early -M mainstone -cpu pxa270-c5 -m 128
cache_case_ti925t := armv4 0x10010000 14 early -M sx1 -cpu ti925t -m 32
# The deferred path: the test loader enters the image at 0x40100000 with a
# tree whose memory starts at 0x40200000, so the destination 0x40208000 lies
# above the image but below its bss end + 1 MiB + 16 KiB.
CACHE_DEFERRED_LOAD := 0x40100000
CACHE_DEFERRED_DTB := $(CACHE_TEST_DIR)/deferred.dtb
cache_case_deferred = armv7-a $(CACHE_DEFERRED_LOAD) 18 deferred -M virt -cpu cortex-a15 -m 512 \
    -device loader,file=$(abspath $(call cache_image,armv7-a)),addr=$(CACHE_DEFERRED_LOAD),force-raw=on \
    -device loader,file=$(abspath $(CACHE_DEFERRED_DTB)),addr=0x48000000,force-raw=on \
    -device loader,addr=0x5ff01000,data=$(CACHE_DEFERRED_LOAD),data-len=4 \
    -device loader,addr=0x5ff01010,data=0x48000000,data-len=4 \
    -device loader,file=$(abspath $(TEST_LOADER_DIR)/loader.elf),cpu-num=0
cache_extra_deferred := $(CACHE_DEFERRED_DTB) test-loader

CACHE_CASES := cortex-a15 cortex-a7 cortex-a9 cortex-a8 arm1136 arm1176 arm926 arm1026 \
    arm946 sa1110 pxa270 ti925t deferred
cache_arch = $(word 1,$(cache_case_$(1)))
cache_kernel_option = $(if $(filter early,$(word 4,$(cache_case_$(1)))),\
    -kernel $(abspath $(call cache_image,$(call cache_arch,$(1)))))

$(CACHE_DEFERRED_DTB): tests/system/cache/deferred.dts | $(SETUP_STAMP)
	@mkdir -p $(@D)
	dtc -q -I dts -O dtb -o $@ $<

.SECONDEXPANSION:
.PHONY: $(addprefix cache-test-,$(CACHE_CASES))
cache-test: $(addprefix cache-test-,$(CACHE_CASES))
$(addprefix cache-test-,$(CACHE_CASES)): cache-test-%: \
    cache-image-$$(call cache_arch,$$*) $$(cache_extra_$$*) tests/system/cache/run_cache_case.py
	@$(PYTHON) tests/system/cache/run_cache_case.py \
	    --image $(call cache_image,$(call cache_arch,$*)) \
	    --elf $(CACHE_TEST_DIR)/image-$(call cache_arch,$*)/orvex-boot.elf \
	    --load $(word 2,$(cache_case_$*)) --entry $(word 3,$(cache_case_$*)) \
	    --path $(word 4,$(cache_case_$*)) -- \
	    $(wordlist 5,$(words $(cache_case_$*)),$(cache_case_$*)) $(call cache_kernel_option,$*) \
	    -nographic -monitor none -serial none -nic none \
	    -semihosting-config enable=on,target=native

TEST_TARGETS += check-cache-table cache-test
