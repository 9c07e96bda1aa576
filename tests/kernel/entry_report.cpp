/*
 * Prints the banner first, then the saved entry state word by word, without judging any value.
 */
#include "entry_report.h"

#include "report.h"
#include "semihosting.h"

void report_entry(const entry_state *state)
{
    semihost_write0("orvex-test-kernel: entered\n");
    report_hex("entry", state->entry);
    report_hex("r0", state->r0);
    report_hex("r1", state->r1);
    report_hex("r2", state->r2);
    report_hex("cpsr", state->cpsr);
}
