// Runs the image's cache routines as user-mode code under qemu-arm and
// records what they do to the caches. A CP15 access that user mode may not
// make raises SIGILL: a read (MRC) is answered from a table of case values,
// a write (MCR, the cache maintenance operations) is recorded with its
// operand, and either is stepped over. Loads from a watched range, whose
// pages are kept inaccessible, raise SIGSEGV: each is recorded, then let
// through once (the page opened, a trap planted after the load, both undone
// at that trap). Under qemu-arm some CP15 operations do not trap: the CP15
// barriers (c7,c5,4 ISB; c7,c10,4 DSB, also the drain of the write buffer;
// c7,c10,5 DMB) run as no-ops, so they never show in a record; MIDR reads
// trap only when qemu-arm emulates a named core, not its default one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace cp15 {

// A CP15 register or operation as CRn, opc1, CRm, opc2.
constexpr uint32_t reg(uint32_t crn, uint32_t opc1, uint32_t crm, uint32_t opc2)
{
    return crn << 12 | opc1 << 8 | crm << 4 | opc2;
}

constexpr uint32_t kMidr = reg(0, 0, 0, 0);
constexpr uint32_t kCtr = reg(0, 0, 0, 1);
constexpr uint32_t kIdMmfr1 = reg(0, 0, 1, 5);
constexpr uint32_t kSctlr = reg(1, 0, 0, 0);

enum class Kind { kRead, kWrite, kLoad };

struct Event {
    Kind kind;
    uint32_t reg;       // kRead, kWrite
    uint32_t value;     // the value read or written; the address of a kLoad
    bool answered;      // kRead: the table held the register
};

inline bool operator==(const Event& a, const Event& b)
{
    return a.kind == b.kind && a.reg == b.reg && a.value == b.value && a.answered == b.answered;
}

inline Event write(uint32_t reg, uint32_t value) { return Event{Kind::kWrite, reg, value, true}; }
inline Event load(uint32_t address) { return Event{Kind::kLoad, 0, address, true}; }

// For test messages: "write c7,0,c14,1 0x40008000", "read c0,0,c0,1 0x...",
// "load 0x...".
void PrintTo(const Event& event, std::ostream* out);

// One at a time: installs the handlers, removes them when destroyed.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Successive reads of reg return values in turn; the last one repeats.
    // An MRC to APSR_nzcv takes the condition flags from bits 31:28.
    void answer(uint32_t reg, std::vector<uint32_t> values);
    // Every load from [start, start + length) (whole pages) is recorded.
    void watch(uint32_t start, uint32_t length);

    std::vector<Event> events() const;
    // Only the writes and loads, in order.
    std::vector<Event> effects() const;
};

}  // namespace cp15
