// Graphics outputs of the fake firmware.
#include "tests/unit/fake_firmware/fake_graphics.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/unit/fake_firmware/fake_graphics_internal.h"
#include "uefi/guids.h"

namespace fake_firmware {
namespace {

struct FakeOutput {
    EFI_GRAPHICS_OUTPUT_PROTOCOL protocol;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
    std::vector<GraphicsMode> modes;
    char handle;
    char console_out_device;
};

std::vector<std::unique_ptr<FakeOutput>> outputs;
std::vector<SetModeCall> set_modes;

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION information(const GraphicsMode &m)
{
    return EFI_GRAPHICS_OUTPUT_MODE_INFORMATION{
        0, m.width, m.height, static_cast<EFI_GRAPHICS_PIXEL_FORMAT>(m.format), m.masks,
        m.pixels_per_scan_line};
}

FakeOutput *find_output(EFI_GRAPHICS_OUTPUT_PROTOCOL *self)
{
    for (const auto &o : outputs) {
        if (&o->protocol == self)
            return o.get();
    }
    ADD_FAILURE() << "graphics output call with This = " << self << ", which is no output";
    return nullptr;
}

void make_current(FakeOutput &o, UINT32 n)
{
    o.mode.Mode = n;
    o.info = information(o.modes[n]);
    o.mode.FrameBufferSize = o.modes[n].pixels_per_scan_line * o.modes[n].height * 4;
}

EFI_STATUS EFIAPI query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 n, UINTN *size,
                             EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info)
{
    if (const auto failure = detail::injected_failure("QueryMode"))
        return *failure;
    FakeOutput *o = find_output(self);
    if (o == nullptr || size == nullptr || info == nullptr || n >= o->modes.size())
        return EFI_INVALID_PARAMETER;
    void *copy;
    if (tables().BootServices->AllocatePool(EfiBootServicesData, sizeof **info, &copy) !=
        EFI_SUCCESS)
        return EFI_OUT_OF_RESOURCES;
    *static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(copy) = information(o->modes[n]);
    *info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(copy);
    *size = sizeof **info;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 n)
{
    if (const auto failure = detail::injected_failure("SetMode"))
        return *failure;
    FakeOutput *o = find_output(self);
    if (o == nullptr || n >= o->modes.size())
        return EFI_UNSUPPORTED;
    set_modes.push_back(SetModeCall{self, n});
    make_current(*o, n);
    return EFI_SUCCESS;
}

} // namespace

EFI_SYSTEM_TABLE *reset_graphics_firmware()
{
    EFI_SYSTEM_TABLE *st = reset_boot_services();
    detail::reset_events(*st);
    detail::reset_graphics(*st);
    return st;
}

EFI_GRAPHICS_OUTPUT_PROTOCOL *add_graphics_output(const GraphicsOutput &output)
{
    outputs.push_back(std::make_unique<FakeOutput>());
    FakeOutput &o = *outputs.back();
    o.modes = output.modes;
    o.protocol = EFI_GRAPHICS_OUTPUT_PROTOCOL{query_mode, set_mode, nullptr, &o.mode};
    o.mode = EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE{static_cast<UINT32>(o.modes.size()), 0, &o.info,
                                               sizeof o.info, output.frame_buffer_base, 0};
    if (output.current < o.modes.size())
        make_current(o, output.current);
    else
        ADD_FAILURE() << "add_graphics_output: the current mode is not among the modes";
    add_protocol(&o.handle, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &o.protocol);
    if (output.console_out_device)
        add_protocol(&o.handle, EFI_CONSOLE_OUT_DEVICE_GUID, &o.console_out_device);
    return &o.protocol;
}

const std::vector<SetModeCall> &set_mode_calls()
{
    return set_modes;
}

namespace detail {

void reset_graphics(EFI_SYSTEM_TABLE &)
{
    outputs.clear();
    set_modes.clear();
}

} // namespace detail
} // namespace fake_firmware
