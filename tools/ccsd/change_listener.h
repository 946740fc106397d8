// Hearing changes of the current descriptor.
//
// On Windows every update posts the change message to the machine's top-level windows, and a
// hidden window of ours hears it; elsewhere the library's watch descriptor (CCSDWatchOpen)
// becomes readable.
#pragma once

#include <memory>
#include <span>
#include <string>

#ifndef _WIN32
struct pollfd;
#endif

namespace ccsd {

// Listens from its creation on, so that no change made after it is missed.
class ChangeListener {
  public:
    // Null, with the reason in *cause, when the system refuses a listener (no window, no
    // store folder).
    static std::unique_ptr<ChangeListener> open(std::string *cause);
    virtual ~ChangeListener() = default;

    enum class Outcome { Changed, TimedOut, Failed, OtherReady };
    // Waits up to `milliseconds` (negative: for ever) for the next change. Changed: *changes
    // holds how many changes came together (at least 1), the latest now current. Failed:
    // *cause says why.
    virtual Outcome wait(int milliseconds, long *changes, std::string *cause) = 0;
#ifndef _WIN32
    // The same wait, which also ends when one of `others` is ready (OtherReady, with their
    // revents set), for a command that waits on its own descriptors besides the changes. A
    // change that is there as well comes first.
    virtual Outcome waitWith(std::span<pollfd> others, int milliseconds, long *changes,
                             std::string *cause) = 0;
#endif
};

}  // namespace ccsd
