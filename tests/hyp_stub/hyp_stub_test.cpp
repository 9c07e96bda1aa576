// Bare-metal test of the hypervisor stub on QEMU's virt machine with the
// virtualisation extensions: the loader enters in HYP mode, the test sets up
// the stub there, drops to supervisor mode and makes stub calls, calls the
// setup outside HYP mode, and comes back to HYP mode through call 1.
// The host argument "gic-sysregs" says the CPU has the GIC system registers.
#include "report.h"
#include "system_registers.h"

struct RegisterFile {
    uint32_t r[13];
    uint32_t sp, lr, cpsr;
};

extern "C" {
extern const uint32_t hyp_trap_vectors[], marking_vectors[];
void setup_with_registers(const RegisterFile *in, RegisterFile *out);
void hvc_with_registers(const RegisterFile *in, RegisterFile *out);
void drop_to_svc();
void hyp_call_jump(void (*target)());
void hyp_phase_two_entry();
}

namespace {

constexpr uint32_t kHypCallBad = 0x0badca11;
constexpr uint32_t kMarkingResult = 0x7e570005;  // what marking_vectors return
constexpr uint32_t kFlagsSet = 0xf0000000;        // the probes' NZCV

constexpr uint32_t kSctlrItdSed = SCTLR_ITD | SCTLR_SED;
constexpr uint32_t kSctlrWxnUwxn = SCTLR_WXN | SCTLR_UWXN;
constexpr uint32_t kHsctlrOwnBits = HSCTLR_M | HSCTLR_A | HSCTLR_C | HSCTLR_I | HSCTLR_WXN |
    HSCTLR_EE | HSCTLR_TE;
constexpr uint32_t kIccHsreSreEnable = ICC_HSRE_SRE | ICC_HSRE_ENABLE;

// Registers the setup must keep: those that hold its callers' values.
constexpr int kSetupKeeps[] = {0, 1, 2, 3, 4, 7, 8, 9, 11};

uint32_t probe_stack[64];
uint32_t hyp_midr, hyp_mpidr;

uint32_t address(const void *p) { return reinterpret_cast<uint32_t>(p); }

RegisterFile patterned_registers() {
    RegisterFile file;
    for (uint32_t i = 0; i < 13; ++i) file.r[i] = 0x5a000000u | (i * 0x010101u);
    file.sp = address(probe_stack + 64);
    file.lr = 0x5a0e0e0e;
    file.cpsr = 0;
    return file;
}

bool gic_system_registers() { return (read_id_pfr1() & ID_PFR1_GIC) != 0; }

// Gives every register that the setup writes a value it must change, so
// that each check below sees the setup's own work.
void disturb_hyp_registers() {
    write_hcr((1u << 13) | (1u << 14));       // TWI, TWE
    write_hcptr(1u << 20);                    // TTA
    write_hstr(1u << 15);                     // trap CR15
    write_hsctlr(read_hsctlr() | HSCTLR_C | HSCTLR_I);
    write_hdcr(read_hdcr() | (1u << 5) | (1u << 6));  // TPMCR, TPM
    write_sctlr((read_sctlr() & ~SCTLR_CP15BEN) | kSctlrItdSed | kSctlrWxnUwxn);
    write_vpidr(0x410fffff);
    write_vmpidr(0x80000f0f);
    if (gic_system_registers()) {
        write_icc_hsre(read_icc_hsre() & ~ICC_HSRE_ENABLE);
        if (read_icc_hsre() & ICC_HSRE_SRE) write_ich_hcr(0x6);  // UIE, LRENPIE
    }
}

// Promise: in HYP mode the setup keeps the registers its callers hold
// (r0-r4, r7-r9, r11, sp) and writes the HYP environment it describes.
void setup_in_hyp_mode(bool expect_gic) {
    disturb_hyp_registers();
    const uint32_t hpmn = read_hdcr() & HDCR_HPMN_MASK;
    const RegisterFile in = patterned_registers();
    RegisterFile out;
    setup_with_registers(&in, &out);

    for (int r : kSetupKeeps)
        expect(out.r[r] == in.r[r], "HYP setup keeps its caller's register, value", out.r[r]);
    expect(out.sp == in.sp, "HYP setup keeps sp", out.sp);
    expect((out.cpsr & MODE_MASK) == MODE_HYP, "HYP setup returns in HYP mode", out.cpsr);

    struct Case { const char *what; uint32_t seen, expected; };
    const Case cases[] = {
        {"HVBAR is the stub's vectors", read_hvbar(), address(hyp_trap_vectors)},
        {"HCR is 0", read_hcr(), 0},
        {"HCPTR is 0", read_hcptr(), 0},
        {"HSTR is 0", read_hstr(), 0},
        {"HSCTLR has MMU, caches, WXN, EE and TE clear", read_hsctlr() & kHsctlrOwnBits, 0},
        {"HDCR keeps HPMN alone", read_hdcr(), hpmn},
        {"SCTLR has CP15BEN set, ITD, SED, WXN, UWXN clear",
         read_sctlr() & (SCTLR_CP15BEN | kSctlrItdSed | kSctlrWxnUwxn), SCTLR_CP15BEN},
        {"VPIDR is MIDR", read_vpidr(), read_midr()},
        {"VMPIDR is MPIDR", read_vmpidr(), read_mpidr()},
    };
    for (const Case &c : cases) expect(c.seen == c.expected, c.what, c.seen);

    // Promise: the GIC system-register step acts exactly when ID_PFR1 shows
    // the interface (an access without it would have faulted in the setup).
    expect(gic_system_registers() == expect_gic,
           "ID_PFR1 shows the GIC system registers as the run expects", read_id_pfr1());
    if (gic_system_registers()) {
        const uint32_t hsre = read_icc_hsre();
        expect((hsre & kIccHsreSreEnable) == kIccHsreSreEnable, "ICC_HSRE has SRE and Enable", hsre);
        if (hsre & ICC_HSRE_SRE) expect(read_ich_hcr() == 0, "ICH_HCR is 0 once SRE sticks", read_ich_hcr());
    }
    hyp_midr = read_midr();
    hyp_mpidr = read_mpidr();
}

// Promise: a stub call returns its result in r0 and changes no other
// register, flag or mode; call 0 moves the vector base, so the next HVC is
// taken through the new vectors (which here move it back and mark r0).
void stub_calls_from_svc_mode() {
    struct Call { const char *what; uint32_t number, argument, result; };
    const Call calls[] = {
        {"call 0 returns 0", 0, address(marking_vectors), 0},
        {"the HVC after call 0 goes through the new vectors", 7, address(hyp_trap_vectors), kMarkingResult},
        {"call 2 returns HYP_CALL_BAD", 2, 0x1234, kHypCallBad},
        {"call 0x0badca11 returns HYP_CALL_BAD", kHypCallBad, 0, kHypCallBad},
        {"call 0xffffffff returns HYP_CALL_BAD", 0xffffffff, address(marking_vectors), kHypCallBad},
    };
    const uint32_t cpsr = (read_cpsr() & ~kFlagsSet) | kFlagsSet;
    for (const Call &call : calls) {
        RegisterFile in = patterned_registers();
        in.r[0] = call.number;
        in.r[1] = call.argument;
        RegisterFile out;
        hvc_with_registers(&in, &out);
        expect(out.r[0] == call.result, call.what, out.r[0]);
        for (int r = 1; r < 13; ++r)
            expect(out.r[r] == in.r[r], "a stub call keeps the register, value", out.r[r]);
        expect(out.sp == in.sp && out.lr == in.lr, "a stub call keeps sp and lr", out.lr);
        expect(out.cpsr == cpsr, "a stub call keeps the mode and flags", out.cpsr);
    }
}

// Promise: outside HYP mode the setup writes no system register (a HYP
// register access would fault) and keeps r0-r3.
void setup_in_svc_mode() {
    const uint32_t sctlr = (read_sctlr() | kSctlrWxnUwxn) & ~SCTLR_CP15BEN;
    write_sctlr(sctlr);
    const RegisterFile in = patterned_registers();
    RegisterFile out;
    setup_with_registers(&in, &out);
    for (int r : kSetupKeeps)
        expect(out.r[r] == in.r[r], "SVC setup keeps its caller's register, value", out.r[r]);
    expect(read_sctlr() == sctlr, "SVC setup leaves SCTLR alone", read_sctlr());
    write_sctlr(sctlr | SCTLR_CP15BEN);
}

}  // namespace

extern "C" void hyp_phase_one(uint32_t entry_cpsr) {
    expect((entry_cpsr & MODE_MASK) == MODE_HYP, "the loader enters in HYP mode", entry_cpsr);
    setup_in_hyp_mode(host_argument("gic-sysregs"));
    drop_to_svc();
    expect((read_cpsr() & MODE_MASK) == MODE_SVC, "the drop reaches supervisor mode", read_cpsr());
    // Promise: supervisor mode reads the real MIDR and MPIDR.
    expect(read_midr() == hyp_midr, "MIDR read in supervisor mode", read_midr());
    expect(read_mpidr() == hyp_mpidr, "MPIDR read in supervisor mode", read_mpidr());
    stub_calls_from_svc_mode();
    setup_in_svc_mode();
    hyp_call_jump(hyp_phase_two_entry);
    expect(false, "call 1 returned to its caller", 0);
    finish();
}

// Promise: call 1 continues at its argument in HYP mode, with the stub's
// HYP state as the setup left it.
extern "C" void hyp_phase_two(uint32_t cpsr) {
    expect((cpsr & MODE_MASK) == MODE_HYP, "call 1 continues in HYP mode", cpsr);
    expect(read_hvbar() == address(hyp_trap_vectors), "HVBAR is still the stub's vectors", read_hvbar());
    expect(read_vpidr() == hyp_midr, "VPIDR is still MIDR", read_vpidr());
    finish();
}
