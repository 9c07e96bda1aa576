// PE/COFF entry point of the image. Until the EFI stub lands it refuses to
// run: firmware that starts the image gets EFI_UNSUPPORTED back.
#include <stdint.h>

extern "C" uint32_t loader_entry(void *, void *)
{
    return 0x80000003u;
}
