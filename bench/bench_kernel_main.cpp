// The bench kernel: reports the counters at the bench loader's branch and at
// its own first instruction, how far the boot image's code wrote into the
// filled range (boot stack below its top, heap above it), and whether the
// decoded image is intact (through the test kernel's image check). The host
// does the arithmetic.
#include "bench_parameters.h"
#include "image_check.h"
#include "report.h"
#include "semihosting.h"

namespace {

// Lowest and highest words of [start, end) that no longer hold the pattern.
void report_written_span(uint32_t start, uint32_t end)
{
    const auto *words = reinterpret_cast<const volatile uint32_t *>(start);
    const uint32_t count = (end - start) / 4;
    uint32_t low = count, high = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (words[i] != kFillPattern) {
            if (low == count)
                low = i;
            high = i + 1;
        }
    }
    report_hex("fill_start", start);
    report_hex("fill_end", end);
    report_hex("written_low", start + 4 * low);
    report_hex("written_high", start + 4 * high);
}

}  // namespace

extern "C" [[noreturn]] void bench_kernel_main(uint32_t cycles, uint32_t, uint32_t count_low,
                                               uint32_t count_high)
{
    const auto *parameters = reinterpret_cast<const bench_parameters *>(kBenchParameters);
    report_hex("cycles_start", parameters->cycles);
    report_hex64("virtual_start",
                 (uint64_t{parameters->virtual_count_high} << 32) | parameters->virtual_count_low);
    report_hex("cycles_end", cycles);
    report_hex64("virtual_end", (uint64_t{count_high} << 32) | count_low);
    if (parameters->fill_end > parameters->fill_start)
        report_written_span(parameters->fill_start, parameters->fill_end);
    const bool intact = image_is_intact();
    report_text("image", intact ? "intact" : "corrupt");
    semihost_exit(intact ? 0 : 1);
}
