/*
 * Hands a command line to the system's interpreter, blocks until that ends and turns its exit
 * status into success or a phrase for the caller's message. There is one implementation for
 * Windows and one for POSIX systems; both tell a command that could not be started from one that
 * ran and failed.
 */
#include "change_command.h"

#include <cstring>

#include "platform/win32api.h"

#ifndef _WIN32
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; passing it on gives the shell this program's
// environment.
extern char **environ;
#endif

namespace ccsd {

#ifdef _WIN32
bool runChangeCommand(const std::string &command, std::string *failure) {
    // The interpreter by its full path, so that no cmd.exe of the current folder is taken;
    // /d skips the AutoRun commands, /s takes what stands between the outer quotes as it is.
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, sizeof system);
    // A length of at least the buffer's size is the room needed, and the buffer then holds no
    // usable path.
    if (length == 0 || length >= sizeof system) {
        *failure = "could not be run: no system folder";
        return false;
    }
    const std::string interpreter = std::string(system) + "\\cmd.exe";
    std::string line = "cmd.exe /d /s /c \"" + command + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // The TRUE lets the child inherit handles, without which the standard handles set above would
    // mean nothing to it.
    if (!CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        *failure = "could not be run (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts as a failure, so that a status that cannot be read does not count as success.
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (status == 0) return true;
    *failure = "exited with status " + std::to_string(status);
    return false;
}
#else
bool runChangeCommand(const std::string &command, std::string *failure) {
    // The shell by its full path, so that no PATH entry decides which one runs.
    char shell[] = "/bin/sh", dashC[] = "-c";
    // The argument array wants writable characters, hence a copy of the const command.
    std::string text = command;
    char *const arguments[] = {shell, dashC, text.data(), nullptr};
    pid_t child = -1;
    const int error = posix_spawn(&child, shell, nullptr, nullptr, arguments, environ);
    // posix_spawn returns its error number rather than setting errno.
    if (error != 0) {
        *failure = std::string("could not be run: ") + std::strerror(error);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal handled during the wait interrupts it while the child still runs, so the wait
        // is taken up again.
        if (errno != EINTR) {
            *failure = std::string("could not be waited for: ") + std::strerror(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // The exit status means something only after a normal exit: "exit 3" gives "exited with status
    // 3", while a shell that is killed has only a signal number.
    if (WIFEXITED(status)) {
        *failure = "exited with status " + std::to_string(WEXITSTATUS(status));
    } else {
        *failure = "was ended by signal " + std::to_string(WTERMSIG(status));
    }
    return false;
}
#endif

}  // namespace ccsd
