// Runs a program of the build (in the test program's own folder) and collects what it
// printed and its exit status.
#pragma once

#include <string>
#include <vector>

namespace huereg_test {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it could not be run or did not end
    std::string out;
    std::string err;
};

// The path of `name` beside the running test program ("name.exe" on Windows).
std::string programBeside(const std::string &name);

// Runs the program with the arguments (no shell in between) and waits for it to end.
ProgramRun runProgram(const std::string &path, const std::vector<std::string> &arguments);

// A program left running in the background, its standard error watched for a line.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string &path, const std::vector<std::string> &arguments);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram &) = delete;
    BackgroundProgram &operator=(const BackgroundProgram &) = delete;

    // Waits until its standard error holds `text` (true), or it ended or the time passed.
    bool waitForError(const std::string &text, int timeoutMs);
    // Waits for it to end and gives what it printed.
    ProgramRun finish(int timeoutMs);
#ifndef _WIN32
    // Sends it the signal `number`.
    void signal(int number);
#endif

private:
    struct State;
    State *state_;
};

}  // namespace huereg_test
