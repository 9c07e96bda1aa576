// The fake UEFI firmware of the unit tests.
//
// Tables. fake_firmware::reset() builds a fresh system table (signature
// "IBI SYST"), ConOut, ConIn, boot-services and runtime-services tables,
// points the EFI stub's `system_table` at them and forgets every record and
// armed failure; it frees what the previous test left allocated. Call it in
// SetUp of every test that talks to the firmware. Every slot of every table
// is filled: a service that the fake does not implement fails the running
// test (ADD_FAILURE naming it) and returns EFI_UNSUPPORTED.
//
// Failure injection, one mechanism for every service. Services are named by
// their UEFI member name ("AllocatePool", "FreePool", "OutputString", ...).
//   fail_call("AllocatePool", 2, EFI_OUT_OF_RESOURCES);
// makes the second AllocatePool call after reset() return that status and do
// nothing else; several calls and services may be armed at once. Arming an
// unknown name fails the test. call_count(name) counts the calls since
// reset(), failed ones included; calls_made() lists every service called.
// fault_sweep.h fails each call of a run in turn.
//
// The services that reset() fills:
// - AllocatePool(type, size, &buffer): a fresh block (filled with 0xA5 so
//   that reads of unwritten bytes show); live_pools() lists the blocks still
//   allocated, in allocation order. FreePool of an address that is not a live
//   block fails the test and returns EFI_INVALID_PARAMETER.
// - ConOut->OutputString(ConOut, text): each successful call appends its text
//   (up to the zero unit) as one chunk; console_chunks() gives the chunks,
//   console_text() their concatenation, console_text_utf8() the same as
//   UTF-8 without its CRs. A failed call records nothing.
//   A `This` other than ConOut fails the test.
//
// Growing the fake: a new service gets its own source file here with a reset
// hook listed in fake_firmware.cpp (see fake_firmware_internal.h) and its
// test-facing functions declared below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/system_table.h"

namespace fake_firmware {

// Fresh tables and records; also stores the table in `system_table`.
EFI_SYSTEM_TABLE *reset();

// The fake's tables, for tests that change a slot or a field.
EFI_SYSTEM_TABLE &tables();

// The nth_call-th call (1 = first) of service since reset() returns status.
void fail_call(std::string_view service, unsigned nth_call, EFI_STATUS status);

// Calls of service since reset(), failed ones included.
unsigned call_count(std::string_view service);

// Every service called since reset() and how often, failed calls included,
// in the order of the services' names.
struct ServiceCalls {
    std::string service;
    unsigned count;
};
std::vector<ServiceCalls> calls_made();

// Console output, one chunk per successful OutputString call.
const std::vector<std::u16string> &console_chunks();
std::u16string console_text();
// The console output as UTF-8 with every CR dropped, so that a CR LF
// compares as "\n"; a unit of a broken surrogate pair becomes '?'.
std::string console_text_utf8();

// Pool blocks allocated and not yet freed, in allocation order.
struct PoolBlock {
    void *address;
    UINTN size;
    EFI_MEMORY_TYPE type;
};
std::vector<PoolBlock> live_pools();

} // namespace fake_firmware
