# Orvex boot image: build, unit tests, image checks and QEMU system tests.
#
#   make run                     build the image around the demo kernel and boot it
#   make test                    everything CI checks
#   make image KERNEL=F KERNEL_BSS_SIZE=N [ARCH=armv7-a] [IMAGE_DIR=D]
#                                wrap kernel F; the image is $(IMAGE_DIR)/orvex-boot.img

BUILD ?= build
ARCH ?= armv7-a
BOOT_PUTC ?= silent
KERNEL_BSS_SIZE ?= 0
IMAGE_DIR ?= $(BUILD)/image
DEPS ?= $(or $(ORVEX_DEPS_CACHE),$(HOME)/.cache/orvex-boot-deps)
PYTHON := /usr/bin/python3

LIBFDT_DIR := $(DEPS)/dtc/libfdt
XZ_DIR := $(DEPS)/busybox/archival/libarchive/unxz

CROSS := arm-none-eabi-
CC := $(CROSS)gcc
CXX := $(CROSS)g++
LD := $(CROSS)ld
OBJCOPY := $(CROSS)objcopy

SETUP_STAMP := $(BUILD)/.setup-done

# One configuration for all target code: freestanding, ARM state, soft
# float, position-independent, no unaligned accesses (the MMU is off).
TARGET_FLAGS := -march=$(ARCH) -marm -mfloat-abi=soft -ffreestanding \
    -fpic -mpic-data-is-text-relative -mno-unaligned-access -O2 \
    -ffunction-sections -fdata-sections -fno-unwind-tables \
    -fno-asynchronous-unwind-tables -fno-stack-protector -fno-common \
    -fno-tree-loop-distribute-patterns -Wall -Wextra -Ilib/include -Iinclude -I.
# The C++ dialect of every target program (the image, the test kernels,
# the bare-metal checks and the benchmarks): no exceptions, no run-time
# type information, no guarded statics, no C++ library.
TARGET_CXX_DIALECT := -std=gnu++17 -fno-exceptions -fno-rtti -fno-threadsafe-statics \
    -fno-use-cxa-atexit -nostdinc++
TARGET_CFLAGS := $(TARGET_FLAGS) -std=gnu11
TARGET_CXXFLAGS := $(TARGET_FLAGS) -isystem $(LIBFDT_DIR) $(TARGET_CXX_DIALECT)
NO_GOT_FLAGS := -include include/no_got.h
# The image's own objects: the decoder's speed is the boot's speed, so it
# and the copies it calls keep -O2; everything else runs once and is built
# for size (the later -O wins).
OPTIMISE := -Os

OBJ_DIR := $(BUILD)/obj/$(ARCH)-$(BOOT_PUTC)

BOOT_SOURCES := $(filter-out boot/putc_% boot/payload.S,$(wildcard boot/*.cpp boot/*.S)) \
    boot/putc_$(BOOT_PUTC).cpp
EFI_SOURCES := $(wildcard efi/*/*.cpp)
LIB_SOURCES := $(wildcard lib/*.cpp)
# Sources that run before the GOT fix-up, and the libfdt they call; the
# start-up code may halt before it too. They are built with every symbol
# hidden (NO_GOT_FLAGS).
NO_GOT_SOURCES := $(EFI_SOURCES) $(wildcard boot/memory_start*.cpp) boot/halt.cpp \
    boot/putc_$(BOOT_PUTC).cpp

LIBFDT_SOURCES := fdt.c fdt_ro.c fdt_rw.c fdt_wip.c fdt_sw.c fdt_empty_tree.c
XZ_SOURCES := xz_dec_stream.c xz_dec_lzma2.c xz_dec_bcj.c

own_obj = $(patsubst %,$(OBJ_DIR)/%.o,$(1))
OWN_OBJECTS := $(call own_obj,$(BOOT_SOURCES) $(EFI_SOURCES) $(LIB_SOURCES))
LIBFDT_OBJECTS := $(patsubst %.c,$(OBJ_DIR)/libfdt/%.o,$(LIBFDT_SOURCES))
XZ_OBJECTS := $(patsubst %.c,$(OBJ_DIR)/xz/%.o,$(XZ_SOURCES))
# What the relocation check proves free of GOT use: those, and all of lib/,
# which they call; lib/ is built as it is, its one shared table declared
# hidden.
NO_GOT_OBJECTS := $(call own_obj,$(NO_GOT_SOURCES) $(LIB_SOURCES)) $(LIBFDT_OBJECTS)
TARGET_OBJECTS := $(OWN_OBJECTS) $(LIBFDT_OBJECTS) $(XZ_OBJECTS)
$(XZ_OBJECTS) $(call own_obj,boot/xz_front_end.cpp lib/string.cpp): OPTIMISE := -O2

# The demo kernel is the test kernel (tests/kernel, rules in mk/test_kernel.mk),
# built on demand; a kernel named by the user must exist already.
DEMO_KERNEL := $(BUILD)/test-kernel/small.bin
KERNEL ?= $(DEMO_KERNEL)
KERNEL_PREREQUISITE := $(if $(filter $(DEMO_KERNEL),$(KERNEL)),$(KERNEL),$(wildcard $(KERNEL)))

# The build parameters, checked before anything is made. Make splits paths
# at blanks, so a kernel or image directory whose path holds one is refused.
$(foreach v,KERNEL IMAGE_DIR,$(if $(word 2,$($(v))),$(error $(v) '$($(v))' holds a blank; \
    give a path without blanks)))
# The bss size, in the hexadecimal form the link records.
KERNEL_BSS_SIZE_HEX := $(shell $(PYTHON) scripts/kernel_bss_size \
    '$(subst ','\'',$(KERNEL_BSS_SIZE))' 2>&1)
ifneq ($(.SHELLSTATUS),0)
$(error $(KERNEL_BSS_SIZE_HEX))
endif

IMAGE := $(IMAGE_DIR)/orvex-boot.img
IMAGE_ELF := $(IMAGE_DIR)/orvex-boot.elf

.PHONY: all image objects run test unit check-image setup clean FORCE
.DELETE_ON_ERROR:

all: image

setup: $(SETUP_STAMP)
$(SETUP_STAMP): scripts/setup
	scripts/setup
	@mkdir -p $(@D) && touch $@

image: $(IMAGE)

# --- target objects ---------------------------------------------------------

$(call own_obj,$(NO_GOT_SOURCES)): EXTRA_FLAGS := $(NO_GOT_FLAGS)

$(OBJ_DIR)/%.cpp.o: %.cpp Makefile
	@mkdir -p $(@D)
	@echo "  CXX     $<"
	@$(CXX) $(TARGET_CXXFLAGS) $(OPTIMISE) $(EXTRA_FLAGS) -MMD -MP -c $< -o $@

$(OBJ_DIR)/%.S.o: %.S Makefile
	@mkdir -p $(@D)
	@echo "  AS      $<"
	@$(CC) $(TARGET_FLAGS) -MMD -MP -c $< -o $@

$(OBJ_DIR)/libfdt/%.o: $(LIBFDT_DIR)/%.c Makefile
	@mkdir -p $(@D)
	@echo "  CC      libfdt/$(<F)"
	@$(CC) $(TARGET_CFLAGS) $(OPTIMISE) $(NO_GOT_FLAGS) -I$(LIBFDT_DIR) -w -c $< -o $@

$(OBJ_DIR)/xz/%.o: $(XZ_DIR)/%.c boot/xz_embedded_config.h Makefile
	@mkdir -p $(@D)
	@echo "  CC      xz/$(<F)"
	@$(CC) $(TARGET_CFLAGS) $(OPTIMISE) -I$(XZ_DIR) -include boot/xz_embedded_config.h -w -c $< -o $@

$(OBJ_DIR)/boot/xz_front_end.cpp.o: EXTRA_FLAGS := -I$(XZ_DIR)

# Several builds may share one object directory (images of different
# kernels, run in parallel by the tests): the objects are made by one make
# at a time, under a lock, and the stamp is touched when any changed.
OBJ_STAMP := $(OBJ_DIR)/objects.stamp

objects: $(TARGET_OBJECTS)

$(OBJ_STAMP): FORCE | $(SETUP_STAMP)
	@mkdir -p $(OBJ_DIR)
	@flock $(OBJ_DIR)/.lock $(MAKE) --no-print-directory objects
	@if [ ! -f $@ ] || [ -n "$$(find $(TARGET_OBJECTS) -newer $@ | head -n 1)" ]; then touch $@; fi

-include $(OWN_OBJECTS:.o=.d)

# --- payload and image ------------------------------------------------------

# The payload is rebuilt whenever the kernel's content changes, and the
# image is linked again whenever the bss size does: each key file is
# rewritten only when its key changed. A kernel of 4 GiB or more, which
# make_payload refuses, is keyed by its size and not read.
$(IMAGE_DIR)/kernel.id: FORCE $(KERNEL_PREREQUISITE)
	@mkdir -p $(@D)
	@id=$$(stat -c %s $(KERNEL) 2>/dev/null); \
	  if [ -n "$$id" ] && [ "$$id" -le 4294967295 ]; then \
	    id=$$(sha256sum < $(KERNEL) | cut -d ' ' -f 1); fi; \
	  [ -f $@ ] && [ "$$(cat $@)" = "$$id" ] || echo "$$id" > $@

$(IMAGE_DIR)/kernel_bss_size.id: FORCE
	@mkdir -p $(@D)
	@[ -f $@ ] && [ "$$(cat $@)" = "$(KERNEL_BSS_SIZE_HEX)" ] || echo "$(KERNEL_BSS_SIZE_HEX)" > $@

$(IMAGE_DIR)/payload.bin: $(IMAGE_DIR)/kernel.id $(KERNEL_PREREQUISITE) scripts/make_payload | $(SETUP_STAMP)
	@echo "  XZ      $(KERNEL)"
	@scripts/make_payload $(KERNEL) $@

$(IMAGE_DIR)/payload.o: boot/payload.S $(IMAGE_DIR)/payload.bin
	@$(CC) $(TARGET_FLAGS) -DPAYLOAD_PATH='"$(abspath $(IMAGE_DIR)/payload.bin)"' -c $< -o $@

# The linker script, with the layout numbers of include/image_layout.h.
$(IMAGE_DIR)/image.ld: boot/image.ld include/image_layout.h
	@mkdir -p $(@D)
	@$(CC) -E -P -undef -x assembler-with-cpp -Iinclude $< -o $@

$(IMAGE_ELF): $(OBJ_STAMP) $(IMAGE_DIR)/payload.o $(IMAGE_DIR)/kernel_bss_size.id \
    $(IMAGE_DIR)/image.ld scripts/check_relocations
	@echo "  LD      $@"
	@$(LD) -T $(IMAGE_DIR)/image.ld --emit-relocs --gc-sections --no-undefined \
	    --defsym kernel_bss_size=$(KERNEL_BSS_SIZE_HEX) -Map=$(IMAGE_DIR)/orvex-boot.map \
	    -o $@ $(TARGET_OBJECTS) $(IMAGE_DIR)/payload.o
	@scripts/check_relocations $@ --no-got $(NO_GOT_OBJECTS)

$(IMAGE): $(IMAGE_ELF)
	@$(OBJCOPY) -O binary $< $@
	@$(PYTHON) tests/image/check_image.py --summary $@ $(IMAGE_ELF)

# --- tests --------------------------------------------------------------------

UNIT_DIR := $(BUILD)/unit

# One unit-test build at a time per build tree (a lock, as for the objects).
unit: $(SETUP_STAMP)
	@mkdir -p $(UNIT_DIR)
	@flock $(UNIT_DIR)/.lock sh -c '\
	  cmake -S tests/unit -B $(UNIT_DIR) -DCMAKE_TOOLCHAIN_FILE=$(abspath tests/unit/armhf-toolchain.cmake) \
	      -DDEPS=$(DEPS) -DCMAKE_BUILD_TYPE=Release > /dev/null && \
	  cmake --build $(UNIT_DIR) -j$$(nproc) && \
	  cd $(UNIT_DIR) && ctest --output-on-failure -j$$(nproc)'

check-image: $(SETUP_STAMP)
	$(PYTHON) tests/image/run_image_checks.py

# Further build and test rules, one file per concern; each may add the
# targets that `make test` runs to TEST_TARGETS.
TEST_TARGETS := unit check-image
RUN_TARGETS :=
include $(sort $(wildcard mk/*.mk))

test: $(TEST_TARGETS)

# Shows the image's layout, then boots it (the boot rules add to RUN_TARGETS).
run: image
	@$(PYTHON) tests/image/check_image.py --layout $(IMAGE) $(IMAGE_ELF)
	@$(MAKE) --no-print-directory $(RUN_TARGETS)

clean:
	rm -rf $(BUILD)
