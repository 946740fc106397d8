#include "publish_follow.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "change_listener.h"
#include "display_profile.h"
#include "huereg.h"
#include "status.h"
#include "x11_display.h"

namespace ccsd {

namespace {

constexpr int kRetryMilliseconds = 1000;  // between tries to reach a server that is not there
constexpr int kStopSignals[] = {SIGTERM, SIGINT};
// How a connection's process ends besides 0 (stopped) and kExitLibraryFailure (no changes
// heard).
constexpr int kServerLost = 3;
constexpr int kNoServer = 4;

// The end of the pipe that the stop signals' handler writes to.
volatile sig_atomic_t stopWriteEnd = -1;

void noteStop(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stopWriteEnd, &byte, 1);
    errno = saved;
}

// SIGTERM and SIGINT as a descriptor that becomes readable, in this process and in the
// connection's, so that their waits hear them; the handlers before are back when it ends.
class StopSignals {
  public:
    bool install(std::string *cause) {
        if (pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) {
            *cause =
                std::string("cannot make a pipe for the stop signals: ") + std::strerror(errno);
            return false;
        }
        stopWriteEnd = ends_[1];
        struct sigaction action {};
        action.sa_handler = noteStop;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &action, &before_[i]);
        installed_ = true;
        return true;
    }
    ~StopSignals() {
        if (installed_)
            for (size_t i = 0; i < std::size(kStopSignals); ++i)
                sigaction(kStopSignals[i], &before_[i], nullptr);
        stopWriteEnd = -1;
        for (int end : ends_)
            if (end >= 0) close(end);
    }
    int descriptor() const { return ends_[0]; }
    // Waits up to `milliseconds` (negative: for ever) for a stop signal, or for `other` to
    // be readable; true on a stop signal.
    bool wait(int milliseconds, int other = -1) const {
        pollfd waited[2] = {{ends_[0], POLLIN, 0}, {other, POLLIN, 0}};
        while (poll(waited, 2, milliseconds) < 0 && errno == EINTR) {
        }
        return waited[0].revents != 0;
    }

  private:
    int ends_[2] = {-1, -1};
    struct sigaction before_[std::size(kStopSignals)]{};
    bool installed_ = false;
};

void say(const std::string &text) {
    std::fprintf(stderr, "ccsd: %s\n", text.c_str());
    std::fflush(stderr);
}

// The connection's process: hears changes from before its first publish on, and publishes
// after each change and each change of the layout until a stop signal (0). The server's
// going away ends it with kServerLost; no server to reach with kNoServer, which it tells
// when `tellNoServer`.
int serveConnection(const char *name, IccVersion version, const StopSignals &stop,
                    bool tellNoServer) {
    std::string cause;
    const auto listener = ChangeListener::open(&cause);
    if (listener == nullptr) return libraryFailure(cause, CSD_ERR_FAIL);
    const auto display = X11Display::open(name, kServerLost, &cause);
    if (display == nullptr) {
        if (tellNoServer) say(cause + "; trying again every second");
        return kNoServer;
    }
    // A failure to publish is reported, and the next change may publish.
    publishCurrentProfile(*display, version);
    say("publishing on the X display " + display->shownName());
    for (;;) {
        bool due = display->takeLayoutChanges();
        if (!due) {
            pollfd others[2] = {{stop.descriptor(), POLLIN, 0}, {display->descriptor(), POLLIN, 0}};
            long changes = 0;
            const auto outcome = listener->waitWith(others, -1, &changes, &cause);
            if (outcome == ChangeListener::Outcome::Failed)
                return libraryFailure(cause, CSD_ERR_FAIL);
            if (others[0].revents != 0) return kExitOk;
            due = outcome == ChangeListener::Outcome::Changed || display->takeLayoutChanges();
        }
        if (due) publishCurrentProfile(*display, version);
    }
}

// Runs serveConnection in a child process until it ends, or until a stop signal (then
// stopped too: *stopped). Its exit status.
int runConnection(const char *name, IccVersion version, const StopSignals &stop, bool tellNoServer,
                  bool *stopped) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int status = serveConnection(name, version, stop, tellNoServer);
        std::fflush(nullptr);
        _exit(status);
    }
    if (child < 0)
        return x11Failure(std::string("cannot start serving the X display: ") +
                          std::strerror(errno));
    // The child's end is waited on through a pidfd; a kernel without them is asked in turns.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    int raw = 0;
    bool reaped = false;
    if (ended >= 0) {
        *stopped = stop.wait(-1, ended);
        close(ended);
    } else {
        while (!(*stopped = stop.wait(100)) && !reaped)
            reaped = waitpid(child, &raw, WNOHANG) == child;
    }
    if (*stopped && !reaped) kill(child, SIGTERM);
    while (!reaped && waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : kExitLibraryFailure;
}

}  // namespace

int followChanges(const char *name, IccVersion version) {
    std::string cause;
    StopSignals stop;
    if (!stop.install(&cause)) return x11Failure(cause);
    bool waiting = false;  // for a server, which is told once
    for (;;) {
        bool stopped = false;
        const int status = runConnection(name, version, stop, !waiting, &stopped);
        if (stopped) return kExitOk;
        if (status == kServerLost) say("waiting for the X server to come back");
        if (status != kServerLost && status != kNoServer) return status;
        waiting = true;
        if (stop.wait(kRetryMilliseconds)) return kExitOk;
    }
}

}  // namespace ccsd
