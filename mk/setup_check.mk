# The set-up's reading of the machine's package sources: scripts/deb_src_entry
# on sample apt directories (tests/setup).

TEST_TARGETS += check-setup
.PHONY: check-setup

check-setup:
	@$(PYTHON) tests/setup/check_deb_src_entry.py
