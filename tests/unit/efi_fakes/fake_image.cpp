// kernel_footprint() and loader_reentry for the unit tests: the re-entry
// point jumps back into run_loader_entry().
#include "tests/unit/efi_fakes/fake_image.h"

#include <csetjmp>

#include "efi/entry/loader_reentry.h"
#include "efi/memory/kernel_footprint.h"
#include "uefi/system_table.h"

// Runs the entry point so that a test regains control whichever way it ends: a plain return gives
// its status, a hand-over jumps back with the recorded arguments. Both share one static jump
// buffer and record, so runs cannot nest.
extern "C" EFI_STATUS loader_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE *table);

uint64_t fake_kernel_footprint = kLargestFittingFootprint;

namespace {

std::jmp_buf reentry_jump;
Reentry last_reentry;

} // namespace

uint64_t kernel_footprint()
{
    return fake_kernel_footprint;
}

extern "C" void loader_reentry(uint32_t destination, const void *tree, uint32_t tree_size)
{
    last_reentry = Reentry{true, destination, tree, tree_size};
    std::longjmp(reentry_jump, 1);
}

EntryResult run_loader_entry(void *image_handle, void *table)
{
    last_reentry = Reentry{};
    // Zero on the direct call; the longjmp in loader_reentry arrives here again with 1, while this
    // frame is still live.
    if (setjmp(reentry_jump) != 0)
        return EntryResult{true, 0, last_reentry};
    const EFI_STATUS status = loader_entry(image_handle, static_cast<EFI_SYSTEM_TABLE *>(table));
    return EntryResult{false, status, Reentry{}};
}
