// The fault sweep: a run without a fault names the calls, then each fails.
#include "tests/unit/fake_firmware/fault_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace fake_firmware {
namespace {

// The calls that run() makes after set_up() on a fresh fake.
std::vector<ServiceCalls> calls_of_run(const FaultSweep &sweep)
{
    sweep.set_up();
    std::map<std::string, unsigned> before;
    for (const ServiceCalls &calls : calls_made())
        before[calls.service] = calls.count;
    sweep.run(nullptr);
    std::vector<ServiceCalls> made;
    for (const ServiceCalls &calls : calls_made()) {
        const unsigned count = calls.count - before[calls.service];
        if (count != 0)
            made.push_back(ServiceCalls{calls.service, count});
    }
    return made;
}

} // namespace

FailureChoice every_call_fails_with(EFI_STATUS status, std::vector<std::string> spared)
{
    return [status, spared](const std::string &service, unsigned) {
        const bool is_spared = std::find(spared.begin(), spared.end(), service) != spared.end();
        return is_spared ? std::vector<EFI_STATUS>{} : std::vector<EFI_STATUS>{status};
    };
}

std::vector<ServiceCalls> sweep_faults(const FaultSweep &sweep)
{
    const std::vector<ServiceCalls> made = calls_of_run(sweep);
    for (const ServiceCalls &calls : made) {
        for (unsigned nth = 1; nth <= calls.count; ++nth) {
            for (const EFI_STATUS status : sweep.failures(calls.service, nth)) {
                const Fault fault{calls.service, nth, status};
                SCOPED_TRACE(testing::Message() << fault.service << " call " << nth
                                                << " fails with 0x" << std::hex << status);
                sweep.set_up();
                fail_call(fault.service, call_count(fault.service) + nth, status);
                sweep.run(&fault);
            }
        }
    }
    return made;
}

} // namespace fake_firmware
