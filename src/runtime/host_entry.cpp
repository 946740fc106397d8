// The shared library on the host has no loader notifications: its constructor and
// destructor stand in for process attach and detach.
#include "runtime/library_entry.h"

namespace {

__attribute__((constructor)) void attachProcess() {
    libraryEntry(nullptr, kProcessAttach, nullptr);
}

__attribute__((destructor)) void detachProcess() {
    libraryEntry(nullptr, kProcessDetach, nullptr);
}

}  // namespace

// A program linked with the static library names this symbol (the installed CMake package
// does it with --undefined), so that the attach and detach steps above come with it.
extern "C" const int huereg_host_entry_anchor = 1;
