// Hearing changes of the current descriptor, and running a command after one.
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

// Runs `command` through the system's command interpreter (/bin/sh -c, cmd /c on Windows)
// as it stands, with this program's standard streams, and waits for it. True when it ran and
// succeeded; otherwise false with what went wrong in *failure.
bool runChangeCommand(const std::string &command, std::string *failure);

}  // namespace ccsd
