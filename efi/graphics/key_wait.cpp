// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/graphics/key_wait.h"

#include "efi/entry/system_table.h"

EFI_STATUS wait_for_key_or_timeout(uint32_t microseconds, EFI_INPUT_KEY *key)
{
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL *con_in = system_table->ConIn;
    if (con_in == nullptr)
        return EFI_UNSUPPORTED;
    EFI_BOOT_SERVICES *bs = system_table->BootServices;

    EFI_EVENT timer;
    EFI_STATUS status = bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
    if (status != EFI_SUCCESS)
        return status;

    // The timer counts in units of 100 ns.
    status = bs->SetTimer(timer, TimerRelative, static_cast<UINT64>(microseconds) * 10);
    if (status == EFI_SUCCESS) {
        EFI_EVENT events[2] = {con_in->WaitForKey, timer};
        UINTN index;
        status = bs->WaitForEvent(2, events, &index);
        if (status == EFI_SUCCESS)
            status = index != 0 ? EFI_TIMEOUT : con_in->ReadKeyStroke(con_in, key);
    }
    bs->CloseEvent(timer);
    return status;
}
