// The graphics mode that the "video" request asks for.
#pragma once

#include "uefi/graphics_output.h"

// Applies video_request to gop: returns the mode to set, which is the
// current one when there is no request, when the request cannot be met
// (after an error message) and for a listing.
UINT32 apply_video_request(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop);
