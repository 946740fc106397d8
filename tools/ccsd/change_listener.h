// Hearing changes of the current descriptor.
//
// On Windows every update posts the change message to the machine's top-level windows, and a
// hidden window of ours hears it; elsewhere the library's watch descriptor (CCSDWatchOpen)
// becomes readable.
#pragma once

#include <memory>
#include <string>

namespace ccsd {

// Listens from its creation on, so that no change made after it is missed.
class ChangeListener {
  public:
    // Null, with the reason in *cause, when the system refuses a listener (no window, no
    // store folder).
    static std::unique_ptr<ChangeListener> open(std::string *cause);
    virtual ~ChangeListener() = default;

    enum class Outcome { Changed, TimedOut, Failed };
    // Waits up to `milliseconds` (negative: for ever) for the next change. Changed: *changes
    // holds how many changes came together (at least 1), the latest now current. Failed:
    // *cause says why.
    virtual Outcome wait(int milliseconds, long *changes, std::string *cause) = 0;
};

}  // namespace ccsd
