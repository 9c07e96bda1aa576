# How the test kernel and the probe kernels of the system tests are built
# (read before the files that use it): $(call bare_kernel_rules,DIR,SOURCES)
# gives the rules that compile SOURCES into DIR/obj with the test kernel's
# flags (mk/test_kernel.mk) and the shared headers, link them through
# tests/kernel/kernel.ld into DIR/kernel.elf (map in DIR/kernel.map) and
# copy that out as DIR/linked.bin; each user finishes linked.bin into its
# kernels with tests/kernel/finish_kernel.py. Use it through $(eval).

BARE_KERNEL_FLAGS = $(TEST_KERNEL_FLAGS) -Iinclude -I.
bare_kernel_objects = $(patsubst %,$(1)/obj/%.o,$(2))

define bare_kernel_rules
$(1)/obj/%.cpp.o: %.cpp | $$(SETUP_STAMP)
	@mkdir -p $$(@D)
	@echo "  CXX     $$<"
	@$$(CXX) $$(BARE_KERNEL_FLAGS) $$(TARGET_CXX_DIALECT) -MMD -MP -c $$< -o $$@

$(1)/obj/%.S.o: %.S | $$(SETUP_STAMP)
	@mkdir -p $$(@D)
	@echo "  AS      $$<"
	@$$(CC) $$(BARE_KERNEL_FLAGS) -MMD -MP -c $$< -o $$@

-include $(patsubst %.o,%.d,$(call bare_kernel_objects,$(1),$(2)))

$(1)/kernel.elf: $(call bare_kernel_objects,$(1),$(2)) tests/kernel/kernel.ld
	@echo "  LD      $$@"
	@$$(LD) -T tests/kernel/kernel.ld --gc-sections --no-undefined \
	    -Map=$(1)/kernel.map -o $$@ $(call bare_kernel_objects,$(1),$(2))

$(1)/linked.bin: $(1)/kernel.elf
	@$$(OBJCOPY) -O binary $$< $$@
endef
