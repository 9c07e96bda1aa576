// The fault sweep over the firmware calls of one run of the code under
// test. The run is made once on a fresh fake with nothing failing, and the
// fake tells which services it called and how often; then each of those
// calls in turn is made to fail, on a fresh fake, and the run checks its
// own outcome and what it left allocated.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/fake_firmware/fake_firmware.h"

namespace fake_firmware {

// The nth call (1 = the first) that the run makes of service fails with
// status.
struct Fault {
    std::string service;
    unsigned nth;
    EFI_STATUS status;
};

// The statuses that the nth call of service fails with, one run for each;
// an empty list spares that call.
using FailureChoice =
    std::function<std::vector<EFI_STATUS>(const std::string &service, unsigned nth)>;

struct FaultSweep {
    // Builds the fake firmware for one run, reset() included; the calls
    // that it makes itself are not the run's.
    std::function<void()> set_up;
    // Runs the code under test and checks its outcome; fault is null on the
    // run in which nothing fails.
    std::function<void(const Fault *fault)> run;
    FailureChoice failures;
};

// Every call fails once with status, except those of the spared services.
FailureChoice every_call_fails_with(EFI_STATUS status, std::vector<std::string> spared = {});

// Runs the sweep; returns the calls that the run without a fault made.
std::vector<ServiceCalls> sweep_faults(const FaultSweep &sweep);

} // namespace fake_firmware
