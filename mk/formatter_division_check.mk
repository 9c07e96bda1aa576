# The formatter divides by no instruction and no routine: its object code in
# the image build must reference no __aeabi_*div* (nor any other division
# helper) and contain no udiv or sdiv instruction.
FORMATTER_OBJECT := $(OBJ_DIR)/efi/console/format.cpp.o

.PHONY: formatter-division-check
# The object comes from the one locked build of the image's objects.
formatter-division-check: $(OBJ_STAMP)
	@if $(CROSS)objdump -dr $(FORMATTER_OBJECT) | grep -E '__aeabi_[a-z]*div|__(u|)div[a-z]*[0-9]|[[:space:]][us]div[a-z]*[[:space:]]'; then \
	    echo "$(FORMATTER_OBJECT): the formatter must not divide"; exit 1; \
	fi
	@echo "  CHECK   $(FORMATTER_OBJECT) divides by nothing"

TEST_TARGETS += formatter-division-check
