# Benchmarks (bench/): boot cost on the bootloader road against the bare
# decoder, where the difference goes, image overhead, heap and boot stack.
# Reports numbers only and never runs in `make test`; the check of the
# phase profile's bookkeeping (tests/bench) does.
#
#   make bench            builds every case, runs them in parallel, prints
#                         the tables and `name value` lines

BENCH_DIR := $(BUILD)/bench
BENCH_KINDS := mixed arm
BENCH_SIZES_MIB := 1 8 32
BENCH_CASES := $(foreach k,$(BENCH_KINDS),$(foreach s,$(BENCH_SIZES_MIB),$(k)-$(s)))

BENCH_LOADER := $(BENCH_DIR)/loader.elf
BENCH_KERNEL_LINKED := $(BENCH_DIR)/kernel/linked.bin

# The bench kernel and the floor harness share the test kernel's
# semihosting and report routines.
BENCH_KERNEL_FLAGS := $(filter-out -march=% -I%,$(TARGET_FLAGS)) -march=armv7-a \
    -include include/no_got.h -I. -Itests/kernel
BENCH_SHARED_SOURCES := tests/kernel/semihosting.cpp tests/kernel/report.cpp
BENCH_KERNEL_SOURCES := bench/bench_kernel_entry.S bench/bench_kernel_main.cpp \
    tests/kernel/crc32.cpp tests/kernel/image_check.cpp $(BENCH_SHARED_SOURCES)
bench_obj = $(patsubst %,$(BENCH_DIR)/obj/%.o,$(1))

# The floor: the image's own decoder objects (XZ Embedded, heap, CRC
# routines, string routines), the same flags, one single-call decode. The
# image's objects are made under the image build's lock ($(OBJ_STAMP)).
BENCH_FLOOR_OWN_OBJECTS := $(call bench_obj,bench/floor_entry.S bench/floor_main.cpp \
    $(BENCH_SHARED_SOURCES))
BENCH_FLOOR_OBJECTS := $(BENCH_FLOOR_OWN_OBJECTS) $(XZ_OBJECTS) \
    $(call own_obj,boot/heap.cpp boot/xz_front_end.cpp $(LIB_SOURCES))

.PHONY: bench bench-files check-bench-profile $(addprefix bench-image-,$(BENCH_CASES))
TEST_TARGETS += check-bench-profile

bench: $(SETUP_STAMP)
	@$(MAKE) --no-print-directory -j$$(nproc) bench-files
	@$(PYTHON) bench/run_bench.py --build $(BENCH_DIR) --loader $(BENCH_LOADER) \
	    --default-image $(IMAGE) $(BENCH_CASES)

check-bench-profile: $(IMAGE)
	@$(PYTHON) tests/bench/check_phase_profile.py $(IMAGE_ELF) $(IMAGE_DIR)/orvex-boot.map

bench-files: $(BENCH_LOADER) $(IMAGE) $(foreach c,$(BENCH_CASES),$(BENCH_DIR)/$(c)/floor.elf \
    $(BENCH_DIR)/$(c)/kernel-no-filter.xz)

$(BENCH_DIR)/obj/%.S.o: %.S | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  AS      $<"
	@$(CC) $(BENCH_KERNEL_FLAGS) -MMD -MP -c $< -o $@

$(BENCH_DIR)/obj/%.cpp.o: %.cpp | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@echo "  CXX     $<"
	@$(CXX) $(BENCH_KERNEL_FLAGS) $(TARGET_CXX_DIALECT) $(BENCH_EXTRA_FLAGS) -MMD -MP -c $< -o $@

$(call bench_obj,bench/floor_main.cpp): BENCH_EXTRA_FLAGS := -I$(XZ_DIR)

-include $(patsubst %.o,%.d,$(call bench_obj,$(BENCH_KERNEL_SOURCES) bench/floor_entry.S \
    bench/floor_main.cpp))

$(BENCH_DIR)/loader.o: bench/bench_loader.S boot/asm_macros.h tests/loader/fill_pattern.h \
    bench/cycle_counter.h | $(SETUP_STAMP)
	@mkdir -p $(@D)
	@$(CC) -marm -c $< -o $@

$(BENCH_LOADER): $(BENCH_DIR)/loader.o bench/bench_loader.ld
	@echo "  LD      $@"
	@$(LD) -T bench/bench_loader.ld --no-undefined -o $@ $<

$(BENCH_DIR)/kernel/kernel.elf: $(call bench_obj,$(BENCH_KERNEL_SOURCES)) tests/kernel/kernel.ld
	@mkdir -p $(@D)
	@echo "  LD      $@"
	@$(LD) -T tests/kernel/kernel.ld --gc-sections --no-undefined -o $@ \
	    $(call bench_obj,$(BENCH_KERNEL_SOURCES))

$(BENCH_KERNEL_LINKED): $(BENCH_DIR)/kernel/kernel.elf
	@$(OBJCOPY) -O binary $< $@

# Case NAME = KIND-MIB: the bench kernel padded to MIB MiB with KIND data.
bench_kind = $(word 1,$(subst -, ,$(1)))
bench_mib = $(word 2,$(subst -, ,$(1)))

$(BENCH_DIR)/%/kernel.bin: $(BENCH_KERNEL_LINKED) bench/make_kernel.py tests/kernel/finish_kernel.py
	@mkdir -p $(@D)
	@echo "  KERNEL  $@"
	@$(PYTHON) bench/make_kernel.py $(call bench_kind,$*) $< $@ $$(($(call bench_mib,$*) << 20))

# The same compression as the payload, without the ARM branch filter.
$(BENCH_DIR)/%/kernel-no-filter.xz: $(BENCH_DIR)/%/kernel.bin
	@echo "  XZ      $@ (no branch filter)"
	@xz --format=xz -T1 --check=crc32 --lzma2=preset=9e,dict=32MiB -c $< > $@

$(addprefix bench-image-,$(BENCH_CASES)): bench-image-%: $(BENCH_DIR)/%/kernel.bin $(OBJ_STAMP)
	@$(MAKE) --no-print-directory image KERNEL=$(BENCH_DIR)/$*/kernel.bin IMAGE_DIR=$(BENCH_DIR)/$*/image

.SECONDEXPANSION:
$(BENCH_DIR)/%/floor_payload.o: bench/floor_payload.S bench-image-$$*
	@$(CC) $(BENCH_KERNEL_FLAGS) -DPAYLOAD_PATH='"$(abspath $(BENCH_DIR)/$*/image/payload.bin)"' \
	    -c $< -o $@

$(BENCH_DIR)/%/floor.elf: $(BENCH_FLOOR_OWN_OBJECTS) $(OBJ_STAMP) $(BENCH_DIR)/%/floor_payload.o \
    bench/floor.ld
	@echo "  LD      $@"
	@$(LD) -T bench/floor.ld --gc-sections --no-undefined -o $@ $(BENCH_FLOOR_OBJECTS) \
	    $(BENCH_DIR)/$*/floor_payload.o

# Kept between runs: make would otherwise delete them as intermediates.
.SECONDARY: $(call bench_obj,$(BENCH_KERNEL_SOURCES) bench/floor_entry.S bench/floor_main.cpp) \
    $(foreach c,$(BENCH_CASES),$(BENCH_DIR)/$(c)/kernel.bin $(BENCH_DIR)/$(c)/floor_payload.o)
