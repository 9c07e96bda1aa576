// Graphics outputs of the fake firmware, on top of fake_boot_services.h and
// fake_events.h.
//
// reset_graphics_firmware() does what reset_boot_services() does and then
// fills the event, timer, Stall and ConIn services of fake_events.h.
// add_graphics_output() puts a graphics output on a new handle (found by
// LocateHandle and HandleProtocol), optionally with the console-output
// device GUID on the same handle. Its protocol:
// - Mode: MaxMode = the number of modes, Mode = the current one, Info = the
//   firmware's own copy of the current mode, FrameBufferBase as given.
// - QueryMode(n) returns a fresh pool copy of mode n's information (through
//   AllocatePool, so that a copy never freed shows in live_pools());
//   EFI_INVALID_PARAMETER for n at or above the number of modes.
// - SetMode(n) makes n current and is recorded; EFI_UNSUPPORTED for n at
//   or above the number of modes.
// Failures are injected with fail_call("QueryMode"|"SetMode", ...), counted
// over all outputs.
#pragma once

#include <vector>

#include "tests/unit/fake_firmware/fake_boot_services.h"
#include "tests/unit/fake_firmware/fake_events.h"
#include "uefi/graphics_output.h"

namespace fake_firmware {

EFI_SYSTEM_TABLE *reset_graphics_firmware();

struct GraphicsMode {
    UINT32 width;
    UINT32 height;
    INT32 format;
    EFI_PIXEL_BITMASK masks;
    UINT32 pixels_per_scan_line;
};

struct GraphicsOutput {
    std::vector<GraphicsMode> modes;
    UINT32 current = 0;
    UINT64 frame_buffer_base = 0x80000000;
    bool console_out_device = false;
};

EFI_GRAPHICS_OUTPUT_PROTOCOL *add_graphics_output(const GraphicsOutput &output);

struct SetModeCall {
    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop;
    UINT32 mode;
};
const std::vector<SetModeCall> &set_mode_calls();

} // namespace fake_firmware
