// Shared by the source files of the fake firmware; tests use
// fake_firmware.h.
#pragma once

#include <optional>

#include "tests/unit/fake_firmware/fake_firmware.h"

namespace fake_firmware::detail {

// Makes service known to fail_call() and call_count().
void register_service(const char *service);

// Counts a call of service; the status to fail it with, when it is to fail.
std::optional<EFI_STATUS> injected_failure(const char *service);

// What an unimplemented slot does: fails the test, returns EFI_UNSUPPORTED.
EFI_STATUS unexpected_call(const char *service);

template <typename Fn>
struct Slot;

template <typename... Args>
struct Slot<EFI_STATUS (*)(Args...)> {
    template <const char *Name>
    static EFI_STATUS call(Args...) { return unexpected_call(Name); }
    template <const char *Name>
    static EFI_STATUS (*unexpected())(Args...) { return &call<Name>; }
};

// Opaque slots get a function too, so that calling one fails loudly.
template <>
struct Slot<VOID *> {
    template <const char *Name>
    static void call() { unexpected_call(Name); }
    template <const char *Name>
    static VOID *unexpected() { return reinterpret_cast<VOID *>(&call<Name>); }
};

// Reset hooks of the service files, called by reset() after every slot has
// been filled with its unexpected-call function.
void reset_pool(EFI_SYSTEM_TABLE &st);
void reset_console(EFI_SYSTEM_TABLE &st);

} // namespace fake_firmware::detail

// Fills table.member with its unexpected-call function and registers the
// member's name as a service.
#define FAKE_UNEXPECTED_SLOT(table, member)                                                  \
    do {                                                                                     \
        static constexpr char slot_name[] = #member;                                         \
        (table).member =                                                                     \
            ::fake_firmware::detail::Slot<decltype((table).member)>::unexpected<slot_name>(); \
        ::fake_firmware::detail::register_service(slot_name);                                \
    } while (0)
