/*
 * Starts a program with its standard output and error led into two pipes and collects both texts
 * and the exit status, once for Windows and once for POSIX. The constructor starts the child;
 * waitForError may then watch for a message, and finish gathers the rest until the child ends or
 * the time is up. Both add to the texts held in State, so what one has read the other still sees.
 * The destructor ends a child that is still running. runProgram does the whole sequence in one
 * call.
 */
#include "support/run_program.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#endif

namespace huereg_test {

namespace {

using Clock = std::chrono::steady_clock;

// Gives 0 once the deadline has passed, never a negative number, and also when less than a whole
// millisecond is left.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

#ifdef _WIN32

struct BackgroundProgram::State {
    PROCESS_INFORMATION process{};
    HANDLE out = nullptr;  // read ends of the child's standard output and error
    HANDLE err = nullptr;
    std::string outText;
    std::string errText;
    bool started = false;
};

namespace {

// Moves what is waiting in a pipe into `text`; false once the pipe is closed.
bool drain(HANDLE pipe, std::string &text) {
    // ReadFile on an empty pipe would block until the child writes, so only as many bytes are read
    // as the peek reported.
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    while (available > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr)) return false;
        text.append(buffer, got);
        available -= got;
    }
    return true;
}

std::string quoted(const std::string &word) {
    std::string out = "\"";
    for (char c : word) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string programBeside(const std::string &name) {
    char self[MAX_PATH];
    // A null module means the running test program itself, whose directory is kept and whose file
    // name is replaced.
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + name + ".exe";
}

BackgroundProgram::BackgroundProgram(const std::string &path, const std::vector<std::string> &arguments)
    : state_(new State) {
    // Makes the pipe handles inheritable, without which the child could not use the write ends as
    // its standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outWrite = nullptr, errWrite = nullptr;
    CreatePipe(&state_->out, &outWrite, &inherit, 0);
    CreatePipe(&state_->err, &errWrite, &inherit, 0);
    // The read ends are taken out of inheritance again, so that only the parent holds them.
    SetHandleInformation(state_->out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(state_->err, HANDLE_FLAG_INHERIT, 0);
    std::string command = quoted(path);
    for (const std::string &argument : arguments) command += " " + quoted(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    state_->started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &state_->process);
    // The child has its own copies by now. Were these kept open, the pipes would never count as
    // closed, even after the child ended.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
}

BackgroundProgram::~BackgroundProgram() {
    if (state_->started) {
        // A timeout of 0 only asks whether the child has ended; WAIT_TIMEOUT means it is still
        // running.
        if (WaitForSingleObject(state_->process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(state_->process.hProcess, 99);
        CloseHandle(state_->process.hThread);
        CloseHandle(state_->process.hProcess);
    }
    CloseHandle(state_->out);
    CloseHandle(state_->err);
    delete state_;
}

bool BackgroundProgram::waitForError(const std::string &text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (state_->started) {
        // Standard output is emptied too, although only the error text is searched: a child that
        // filled that pipe would block before it wrote the awaited message.
        drain(state_->out, state_->outText);
        drain(state_->err, state_->errText);
        if (state_->errText.find(text) != std::string::npos) return true;
        if (millisecondsLeft(deadline) == 0 ||
            WaitForSingleObject(state_->process.hProcess, 0) == WAIT_OBJECT_0)
            return state_->errText.find(text) != std::string::npos;
        Sleep(10);
    }
    return false;
}

ProgramRun BackgroundProgram::finish(int timeoutMs) {
    ProgramRun run;
    if (!state_->started) return run;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    // Reading goes on while waiting, because a child with more output than a pipe holds could not
    // end otherwise. The wait of 10 ms sets the pace of the loop.
    while (!ended && millisecondsLeft(deadline) > 0) {
        drain(state_->out, state_->outText);
        drain(state_->err, state_->errText);
        ended = WaitForSingleObject(state_->process.hProcess, 10) == WAIT_OBJECT_0;
    }
    // Takes what the child wrote between the last drain and its end.
    drain(state_->out, state_->outText);
    drain(state_->err, state_->errText);
    DWORD status = 0;
    // When the time runs out, run.status keeps its initial value, and the child stays alive until
    // the destructor terminates it.
    if (ended && GetExitCodeProcess(state_->process.hProcess, &status)) run.status = static_cast<int>(status);
    run.out = state_->outText;
    run.err = state_->errText;
    return run;
}

#else

// pid stays -1 when no child was started, and status stays -1 until the child has been reaped; the
// methods below test these two to know what they may still do.
struct BackgroundProgram::State {
    pid_t pid = -1;
    int out = -1;  // read ends of the child's standard output and error
    int err = -1;
    std::string outText;
    std::string errText;
    int status = -1;
};

namespace {

// Moves what is waiting in a descriptor into `text`, waiting up to timeoutMs for some.
void drain(int fd, std::string &text, int timeoutMs) {
    // The descriptors are still -1 when the constructor gave up on its pipes.
    if (fd < 0) return;
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, timeoutMs) > 0) {
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        text.append(buffer, static_cast<size_t>(got));
        // Only the first poll may wait. After some bytes have come, the loop takes what is already
        // there and returns.
        timeoutMs = 0;
    }
}

bool reap(pid_t pid, int &status, bool wait) {
    int raw = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, which counts as not reaped and
    // leaves `status` alone.
    if (waitpid(pid, &raw, wait ? 0 : WNOHANG) != pid) return false;
    // Follows the shell's convention: a child killed by SIGKILL, signal 9, gives 137. The result
    // is never negative, so it cannot be mistaken for the -1 of a child not yet reaped.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
}

}  // namespace

std::string programBeside(const std::string &name) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminating null, so the string is built from the length; a failure gives
    // an empty path and leaves the bare `name`.
    const std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.find_last_of('/') + 1) + name;
}

BackgroundProgram::BackgroundProgram(const std::string &path, const std::vector<std::string> &arguments)
    : state_(new State) {
    int out[2], err[2];
    // Close-on-exec keeps the four pipe descriptors out of the program. The copies that dup2 makes
    // at 1 and 2 do not carry the flag, so just those stay open in it.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // posix_spawn wants a null-terminated array of mutable pointers; they point into `path` and
    // `arguments`, which outlive the call.
    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // The value of pid is unspecified after a failed spawn, so it is set back to mark that there
    // is no child.
    if (posix_spawn(&state_->pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) state_->pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go, or reading would never meet the end of the output.
    close(out[1]);
    close(err[1]);
    state_->out = out[0];
    state_->err = err[0];
}

BackgroundProgram::~BackgroundProgram() {
    // A reaped child must not be signalled, since the system may have given its pid to another
    // process.
    if (state_->pid > 0 && state_->status < 0) {
        kill(state_->pid, SIGKILL);
        // Waits for the killed child, so that no zombie is left behind in the test process.
        reap(state_->pid, state_->status, true);
    }
    if (state_->out >= 0) close(state_->out);
    if (state_->err >= 0) close(state_->err);
    delete state_;
}

bool BackgroundProgram::waitForError(const std::string &text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (state_->pid > 0) {
        drain(state_->out, state_->outText, 0);
        // The wait of up to 10 ms for error text keeps the loop from spinning while a quiet child
        // runs.
        drain(state_->err, state_->errText, 10);
        if (state_->errText.find(text) != std::string::npos) return true;
        // Reaping here stores the status in State, where a later finish finds it; a second waitpid
        // for the same child would fail.
        if (millisecondsLeft(deadline) == 0 || (state_->status < 0 && reap(state_->pid, state_->status, false)))
            return state_->errText.find(text) != std::string::npos;
    }
    return false;
}

void BackgroundProgram::signal(int number) {
    if (state_->pid > 0 && state_->status < 0) kill(state_->pid, number);
}

ProgramRun BackgroundProgram::finish(int timeoutMs) {
    ProgramRun run;
    if (state_->pid <= 0) return run;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Skipped when waitForError has already reaped the child. Otherwise both pipes are emptied in
    // turn, so the child cannot block on a full one.
    while (state_->status < 0 && millisecondsLeft(deadline) > 0) {
        drain(state_->out, state_->outText, 0);
        drain(state_->err, state_->errText, 10);
        reap(state_->pid, state_->status, false);
    }
    // Output written just before the child ended may still lie in the pipes; with a timeout of 0
    // this takes it without waiting for more.
    drain(state_->out, state_->outText, 0);
    drain(state_->err, state_->errText, 0);
    // Still -1 if the time ran out before the child ended.
    run.status = state_->status;
    run.out = state_->outText;
    run.err = state_->errText;
    return run;
}

#endif

ProgramRun runProgram(const std::string &path, const std::vector<std::string> &arguments) {
    BackgroundProgram program(path, arguments);
    // Allows the program 60 seconds. One that runs longer is killed when `program` is destroyed on
    // return, so no child outlives this call.
    return program.finish(60000);
}

}  // namespace huereg_test
