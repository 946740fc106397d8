// Waiting for the change message that every update posts to the machine's top-level windows.
#pragma once

#include <memory>

namespace ccsd {

// Listens from its creation on, so that no change made after it is missed.
class ChangeListener {
public:
    // Null when the system refuses a listener (no window, no session folder).
    static std::unique_ptr<ChangeListener> open();
    virtual ~ChangeListener() = default;

    enum class Outcome { Changed, TimedOut, Failed };
    // Waits up to `milliseconds` (negative: for ever) for the next change.
    virtual Outcome wait(int milliseconds) = 0;
};

}  // namespace ccsd
