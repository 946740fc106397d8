#include "fault_injection_internal.h"

#ifndef HUEREG_FAULT_INJECTION
#error "the fault-injection hooks belong to the test suites' build of the host calls only"
#endif

#include <array>
#include <atomic>

namespace {

// Counters and armed faults without a lock: every platform call asks here, so the common
// case (nothing armed) must cost no more than an increment.
struct Fault {
    std::atomic<int> calls{0};
    std::atomic<int> failAt{0};  // call number that fails; 0: none armed
    std::atomic<bool> persist{false};
};

std::array<Fault, HOST_CALL_COUNT> faults;

// Set by the first reset or armed fault. Until then calls are neither counted nor checked:
// a program that never injects faults writes nothing shared on its calls, whose counters
// would otherwise be one cache line that every thread of a reading process keeps taking.
std::atomic<bool> inUse{false};

}  // namespace

bool hostCallFails(HostCall call) {
    if (!inUse.load(std::memory_order_relaxed)) return false;
    Fault &fault = faults[call];
    // Counted without a locked instruction: the counts serve single-threaded fault tests,
    // and a count lost between threads costs nothing else.
    const int number = fault.calls.load(std::memory_order_relaxed) + 1;
    fault.calls.store(number, std::memory_order_relaxed);
    const int failAt = fault.failAt.load(std::memory_order_acquire);
    if (failAt == 0) return false;
    if (number == failAt) return true;
    return number > failAt && fault.persist.load(std::memory_order_relaxed);
}

extern "C" void hostFailCall(HostCall call, int nth, int persist) {
    if (call < 0 || call >= HOST_CALL_COUNT || nth < 1) return;
    inUse.store(true, std::memory_order_relaxed);
    Fault &fault = faults[call];
    fault.persist.store(persist != 0, std::memory_order_relaxed);
    fault.failAt.store(fault.calls.load(std::memory_order_relaxed) + nth,
                       std::memory_order_release);
}

extern "C" void hostResetFaults(void) {
    inUse.store(true, std::memory_order_relaxed);
    for (Fault &fault : faults) {
        fault.failAt.store(0, std::memory_order_release);
        fault.persist.store(false, std::memory_order_relaxed);
        fault.calls.store(0, std::memory_order_relaxed);
    }
}

extern "C" int hostCallCount(HostCall call) {
    if (call < 0 || call >= HOST_CALL_COUNT) return 0;
    return faults[call].calls.load(std::memory_order_relaxed);
}
