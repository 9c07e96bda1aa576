/*
 * Emulates CP15 accesses for routines run in user mode by catching the signals they raise. An
 * access that raises SIGILL is decoded by on_sigill, which answers a read or records a write. A
 * load in the watched range raises SIGSEGV; on_sigsegv records it, opens its page and plants a
 * trap on the following instruction, and the SIGILL from that trap closes the page again. Both
 * handlers work on one static state that Session resets and fills, so answers and the watched
 * range must be set before the routine runs, and sessions must not overlap.
 */
#include "cp15_trap.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace cp15 {
namespace {

constexpr size_t kMostEvents = 1 << 16;     // more means a runaway loop
constexpr size_t kMostAnswers = 16;
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kStepTrap = 0xe7f515f1;  // UDF, planted after a watched load

struct Answer {
    uint32_t reg;
    std::vector<uint32_t> values;
    size_t next;
};

// What the handlers see; set up before the routine runs.
struct State {
    // Fixed arrays let the handlers record events without allocating memory.
    Event events[kMostEvents];
    size_t count;
    Answer answers[kMostAnswers];
    size_t answer_count;
    uint32_t watch_start, watch_end;
    bool stepping;
    uint32_t step_at, step_saved, step_page;
    struct sigaction old_sigill, old_sigsegv;
};
State state;

[[noreturn]] void fail(const char* why)
{
    const char prefix[] = "cp15_trap: ";
    (void)!::write(2, prefix, sizeof prefix - 1);
    (void)!::write(2, why, strlen(why));
    (void)!::write(2, "\n", 1);
    abort();
}

void record(Kind kind, uint32_t reg, uint32_t value, bool answered)
{
    if (state.count == kMostEvents) fail("too many events: the routine does not stop");
    state.events[state.count++] = Event{kind, reg, value, answered};
}

// Whether an instruction with condition field cond executes under cpsr.
bool passes(uint32_t cond, uint32_t cpsr)
{
    const bool n = cpsr >> 31 & 1, z = cpsr >> 30 & 1, c = cpsr >> 29 & 1, v = cpsr >> 28 & 1;
    bool result;
    switch (cond >> 1) {
    case 0: result = z; break;
    case 1: result = c; break;
    case 2: result = n; break;
    case 3: result = v; break;
    case 4: result = c && !z; break;
    case 5: result = n == v; break;
    case 6: result = !z && n == v; break;
    // Conditions 14 and 15 return here, before the inversion below, which would turn 15 into
    // never.
    default: return true;
    }
    return (cond & 1) ? !result : result;
}

// Successive reads walk the list and its last value repeats: with {0, 0x40000000} the first read
// gives 0 and later ones 0x40000000. A register without values reads as 0 and is marked
// unanswered.
uint32_t read_answer(uint32_t reg, bool* answered)
{
    for (size_t i = 0; i < state.answer_count; ++i) {
        Answer& a = state.answers[i];
        if (a.reg == reg && !a.values.empty()) {
            *answered = true;
            const uint32_t value = a.values[a.next];
            if (a.next + 1 < a.values.size()) ++a.next;
            return value;
        }
    }
    *answered = false;
    return 0;
}

void plant(uint32_t at, uint32_t word)
{
    *reinterpret_cast<volatile uint32_t*>(at) = word;
    __builtin___clear_cache(reinterpret_cast<char*>(at), reinterpret_cast<char*>(at + 4));
}

void on_sigill(int, siginfo_t*, void* context)
{
    mcontext_t& m = static_cast<ucontext_t*>(context)->uc_mcontext;
    unsigned long* r = &m.arm_r0;   // r0 to r15 in order
    const uint32_t pc = m.arm_pc;
    // The planted trap was reached, so the load has finished. The pc stays put so that the
    // restored instruction runs now, and closing the page makes the next load from it fault again.
    if (state.stepping && pc == state.step_at) {
        plant(state.step_at, state.step_saved);
        mprotect(reinterpret_cast<void*>(uintptr_t{state.step_page}), kPage, PROT_NONE);
        state.stepping = false;
        return;
    }
    const uint32_t insn = *reinterpret_cast<const uint32_t*>(pc);
    if ((insn & 0x0f000010) != 0x0e000010 || (insn >> 8 & 0xf) != 15)
        fail("SIGILL at an instruction that is no CP15 access");
    // The pc moves before the condition test, so an access whose condition fails is skipped
    // without a record or a register change.
    m.arm_pc = pc + 4;
    if (!passes(insn >> 28, m.arm_cpsr)) return;
    // For 0xee070f3e this gives reg(7, 0, 14, 1), and its clear bit 20 makes it a write from r0.
    const uint32_t key = reg(insn >> 16 & 0xf, insn >> 21 & 7, insn & 0xf, insn >> 5 & 7);
    const uint32_t rt = insn >> 12 & 0xf;
    if (insn & (1u << 20)) {
        bool answered;
        const uint32_t value = read_answer(key, &answered);
        record(Kind::kRead, key, value, answered);
        // Register 15 as the target means that the top four bits go to the condition flags, so an
        // answer of 0x40000000 sets Z.
        if (rt == 15)
            m.arm_cpsr = (m.arm_cpsr & 0x0fffffff) | (value & 0xf0000000);
        else
            r[rt] = value;
    } else {
        record(Kind::kWrite, key, r[rt], true);
    }
}

void on_sigsegv(int, siginfo_t* info, void* context)
{
    mcontext_t& m = static_cast<ucontext_t*>(context)->uc_mcontext;
    const uint32_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (state.stepping || address < state.watch_start || address >= state.watch_end)
        fail("SIGSEGV outside the watched range");
    record(Kind::kLoad, 0, address, true);
    state.step_page = address & ~(kPage - 1);
    // Read access alone lets the load run again and finish; a store would fault a second time
    // while stepping and end in fail.
    mprotect(reinterpret_cast<void*>(uintptr_t{state.step_page}), kPage, PROT_READ);
    // The pc still points at the load, so the trap goes one 4-byte ARM instruction further on.
    // This relies on execution continuing there and on code memory that can be written.
    state.step_at = m.arm_pc + 4;
    state.step_saved = *reinterpret_cast<const uint32_t*>(state.step_at);
    plant(state.step_at, kStepTrap);
    state.stepping = true;
}

void install(int signal, void (*handler)(int, siginfo_t*, void*), struct sigaction* old)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigaction(signal, &action, old);
}

}  // namespace

Session::Session()
{
    state.count = 0;
    state.answer_count = 0;
    state.watch_start = state.watch_end = 0;
    state.stepping = false;
    install(SIGILL, on_sigill, &state.old_sigill);
    install(SIGSEGV, on_sigsegv, &state.old_sigsegv);
}

Session::~Session()
{
    sigaction(SIGILL, &state.old_sigill, nullptr);
    sigaction(SIGSEGV, &state.old_sigsegv, nullptr);
    if (state.watch_end > state.watch_start)
        munmap(reinterpret_cast<void*>(uintptr_t{state.watch_start}),
               state.watch_end - state.watch_start);
    for (size_t i = 0; i < state.answer_count; ++i) state.answers[i].values.clear();
}

void Session::answer(uint32_t reg, std::vector<uint32_t> values)
{
    if (state.answer_count == kMostAnswers) fail("too many answered registers");
    state.answers[state.answer_count++] = Answer{reg, std::move(values), 0};
}

void Session::watch(uint32_t start, uint32_t length)
{
    void* p = mmap(reinterpret_cast<void*>(uintptr_t{start}), length, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // Comparing addresses catches a failed mapping and also one that the kernel placed elsewhere.
    if (p != reinterpret_cast<void*>(uintptr_t{start})) fail("cannot map the watched range");
    state.watch_start = start;
    state.watch_end = start + length;
}

// A clean by line prints as "write c7,0,c14,1 0x40008000"; the stream is put back to decimal
// afterwards.
void PrintTo(const Event& event, std::ostream* out)
{
    if (event.kind == Kind::kLoad) {
        *out << "load 0x" << std::hex << event.value << std::dec;
        return;
    }
    *out << (event.kind == Kind::kRead ? "read c" : "write c") << (event.reg >> 12) << ','
         << (event.reg >> 8 & 0xf) << ",c" << (event.reg >> 4 & 0xf) << ',' << (event.reg & 0xf)
         << " 0x" << std::hex << event.value << std::dec << (event.answered ? "" : " (unanswered)");
}

std::vector<Event> Session::events() const
{
    return std::vector<Event>(state.events, state.events + state.count);
}

std::vector<Event> Session::effects() const
{
    std::vector<Event> out;
    for (size_t i = 0; i < state.count; ++i)
        if (state.events[i].kind != Kind::kRead) out.push_back(state.events[i]);
    return out;
}

}  // namespace cp15
