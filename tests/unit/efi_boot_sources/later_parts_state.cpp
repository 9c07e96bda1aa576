// The stand-in state that the boot-flow fixture resets. The flow programs
// of this group run the real routines instead of the stand-ins, so the
// state is only there to be reset.
#include "tests/unit/efi_flow/fake_later_parts.h"

LaterParts later_parts;
