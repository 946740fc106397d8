// The other processes of the DLL tests: dll_test started again in a helper role, either this
// build's or the peer's (dll_test of the other Windows build, whose HUEREG32.dll is of the
// other architecture). All of them share the Wine prefix's store, windows and messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace huereg_dll_test {

// Milliseconds a helper waits for what it expects, and a test for a helper to end.
inline constexpr DWORD kHelperTimeoutMs = 10000;

// This program, and the peer's (the Windows path in HUEREG_PEER_PROGRAM; empty when none is
// configured).
std::string selfProgram();
std::string peerProgram();

// "32-bit" or "64-bit": the architecture of this program, or of the other build's.
const char *selfArchitecture();
const char *peerArchitecture();

// When argv names a helper role, runs it and gives its exit code; otherwise gives -1.
//   --listen EVENT                waits for one change message (0), after setting EVENT
//   --count-changes EVENT STOP    counts change messages until STOP is set, prints the count
//   --read CREATOR                reads the store: 0 when it holds the example record by CREATOR
//   --update CREATOR              stores the example record by CREATOR: 0 on success
//   --load WRITER MILLISECONDS    updates (WRITER >= 0) or reads (-1) the store for that long
//   --hear READYFILE MILLISECONDS counts change messages from the first one for that long
//                                 more, after making READYFILE (for programs that are not
//                                 Windows programs), and prints the count with the creator
//                                 and description that the store then holds
//   --stop-relay                  closes the window of ccsd.exe relay: 0 once it is gone
int runHelperRole(int argc, char **argv);

// The hidden top-level window of ccsd.exe relay, or null when no relay runs.
HWND relayWindow();

// Runs `program` in a helper role and waits for it: its exit code, or 100 and more when it
// could not be started or did not end in time.
DWORD runHelper(const std::string &program, const std::vector<std::string> &arguments);

// Starts `program` as a listener (--listen), stores the example record by `creator` once its
// window is up, and gives the listener's exit code: 0 when it heard the change.
DWORD storeExampleHeardBy(const std::string &program, const char *creator);

// Stores the example record (Cryptic CIEXYZ) by `creator`: CCSDUpdate's result, or
// kLockLeft when the update left the record's block locked.
inline constexpr int32_t kLockLeft = 99;
int32_t storeExample(const char *creator);
// 0 when the store holds the example record by `creator`; otherwise what differs, as --read
// exits: 5 another record or creator, 10 - result when it could not be read.
int readExample(const char *creator);

// A top-level window of this process that hears the change message.
class ChangeWindow {
public:
    ChangeWindow();
    ~ChangeWindow();
    ChangeWindow(const ChangeWindow &) = delete;
    ChangeWindow &operator=(const ChangeWindow &) = delete;
    bool ready() const { return window_ != nullptr && number_ != 0; }
    // Takes the messages waiting and gives how many were the change message.
    long takeChanges();
    // Waits up to timeoutMs for a change message: true when one came.
    bool waitForChange(DWORD timeoutMs);
    // Waits up to firstWithinMs for a change message, then goes on counting them for
    // thenForMs: the change messages heard, 0 when none came.
    long countChanges(DWORD firstWithinMs, DWORD thenForMs);

private:
    UINT number_ = 0;
    HWND window_ = nullptr;
};

// One process of the load test: a writer (its number, 0 or more), a reader or a listener.
inline constexpr int kReader = -1;
inline constexpr int kListener = -2;
struct LoadProcess {
    std::string program;
    int role;
};

// What one process of the load test did.
struct LoadCount {
    long done = 0;      // updates or reads (or changes heard, for a listener)
    long failed = 0;    // updates that failed, or readings that found no whole record
    long fromFirst = 0;  // readings of writer 0's record
    long fromSecond = 0; // readings of writer 1's record
};

// Runs the processes at once on one store for `milliseconds`; the counts in their order.
// Listeners hear from before the first update until after the last. Gives false (with the
// failure recorded) when a process did not run to its end.
bool runLoad(const std::vector<LoadProcess> &processes, DWORD milliseconds,
             std::vector<LoadCount> &counts);

}  // namespace huereg_dll_test
