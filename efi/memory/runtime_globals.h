// How the runtime-services regions are given their virtual addresses.
#pragma once

#include <stdint.h>

// Where the first runtime region is placed in virtual space; never changed.
extern uint64_t runtime_virt_base;

// 1 when the firmware asks for runtime regions mapped at their physical
// addresses (VirtualStart = PhysicalStart).
extern uint8_t flat_runtime_mapping;
