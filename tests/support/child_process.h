// Steps run in a child process: what a test must not do to its own process (lower its
// limits, become another user) and what may block, for the child is killed when it takes
// too long.
#pragma once

#include <functional>
#include <string>

namespace huereg_test {

struct ChildOutcome {
    bool ended = false;  // false: the child was killed (a step that blocked) or crashed
    std::string report;  // the text the step gave
};

// Runs `step` in a forked child, killed after `seconds`, and gives what it reported.
ChildOutcome runInChild(const std::function<std::string()> &step, unsigned seconds = 10);

// In a child run as root: becomes a user of its own that no other process is, and opens
// inotify instances (closed on exec, held until the child ends) until that user has as
// many as fs.inotify.max_user_instances allows, while descriptors are still to be had.
// Gives "" when it got there, otherwise why it could not (not root, no such limit, ...).
std::string holdEveryInotifyInstance();

}  // namespace huereg_test
