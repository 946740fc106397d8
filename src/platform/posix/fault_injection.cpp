#include "fault_injection_internal.h"

#include <array>
#include <mutex>

namespace {

struct Fault {
    int calls = 0;
    int failAt = 0;  // call number that fails; 0: none armed
    bool persist = false;
};

std::mutex faultMutex;
std::array<Fault, HOST_CALL_COUNT> faults;

}  // namespace

bool hostCallFails(HostCall call) {
    std::lock_guard lock(faultMutex);
    Fault &fault = faults[call];
    ++fault.calls;
    if (fault.failAt == 0) return false;
    if (fault.calls == fault.failAt) return true;
    return fault.persist && fault.calls > fault.failAt;
}

extern "C" void hostFailCall(HostCall call, int nth, int persist) {
    if (call < 0 || call >= HOST_CALL_COUNT || nth < 1) return;
    std::lock_guard lock(faultMutex);
    Fault &fault = faults[call];
    fault.failAt = fault.calls + nth;
    fault.persist = persist != 0;
}

extern "C" void hostResetFaults(void) {
    std::lock_guard lock(faultMutex);
    faults.fill(Fault{});
}

extern "C" int hostCallCount(HostCall call) {
    if (call < 0 || call >= HOST_CALL_COUNT) return 0;
    std::lock_guard lock(faultMutex);
    return faults[call].calls;
}
