#include "publish_follow.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "change_listener.h"
#include "display_profile.h"
#include "huereg.h"
#include "status.h"
#include "x11_display.h"

namespace ccsd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRetryMilliseconds = 1000;  // between tries to reach a server that is not there
constexpr int kStopMilliseconds = 2000;   // for a connection's process to end after a stop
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

  private:
    int ends_[2] = {-1, -1};
    struct sigaction before_[std::size(kStopSignals)]{};
    bool installed_ = false;
};

// Waits up to `milliseconds` (negative: for ever) for `stopFd` (-1: none) or `other` (-1:
// none) to be readable; true when `stopFd` is.
bool waitForStop(int stopFd, int milliseconds, int other = -1) {
    pollfd waited[2] = {{stopFd, POLLIN, 0}, {other, POLLIN, 0}};
    while (poll(waited, 2, milliseconds) < 0 && errno == EINTR) {
    }
    return waited[0].revents != 0;
}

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

// A child process, waited on through a pidfd where the kernel has them, else by asking in
// turns.
class Child {
  public:
    explicit Child(pid_t pid)
        : pid_(pid), ended_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
    ~Child() {
        if (ended_ >= 0) close(ended_);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Waits up to `milliseconds` (negative: for ever) for its end, or for a stop signal when
    // `stop` is given; how it ended (waitpid's status) once it ended.
    std::optional<int> wait(int milliseconds, const StopSignals *stop) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) return raw;
            long left = -1;
            if (milliseconds >= 0) {
                left = std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - Clock::now())
                                             .count());
                if (left == 0) return std::nullopt;
            }
            const long turn = ended_ >= 0 ? left : (left < 0 || left > 100 ? 100 : left);
            if (waitForStop(stop != nullptr ? stop->descriptor() : -1, static_cast<int>(turn),
                            ended_))
                return std::nullopt;
        }
    }
    void signal(int number) const { kill(pid_, number); }

  private:
    pid_t pid_;
    int ended_;
};

// The exit status of a connection's process that ended as `raw` (waitpid's status); one
// that a signal ended is a failure, which is reported.
int connectionStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    const int number = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    say("the process serving the X display ended by signal " + std::to_string(number) + " (" +
        strsignal(number) + ")");
    return kExitLibraryFailure;
}

// Runs serveConnection in a child process until it ends, or until a stop signal (then
// stopped too: *stopped). Its exit status.
int runConnection(const char *name, IccVersion version, const StopSignals &stop, bool tellNoServer,
                  bool *stopped) {
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The connection's process ends with this one however this one ends, a SIGKILL too,
        // where no stop signal reaches it; SIGKILL also ends one held up by its server.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(kExitOk);
        const int status = serveConnection(name, version, stop, tellNoServer);
        std::fflush(nullptr);
        _exit(status);
    }
    if (pid < 0)
        return x11Failure(std::string("cannot start serving the X display: ") +
                          std::strerror(errno));
    Child child(pid);
    if (const auto ended = child.wait(-1, &stop)) return connectionStatus(*ended);
    // The child hears the stop itself; one held up by a server that does not answer is
    // ended.
    *stopped = true;
    child.signal(SIGTERM);
    if (!child.wait(kStopMilliseconds, nullptr)) {
        child.signal(SIGKILL);
        child.wait(-1, nullptr);
    }
    return kExitOk;
}

}  // namespace

int followChanges(const char *name, IccVersion version) {
    std::string cause;
    // A process's environment does not change: without a display named none comes later.
    if (!X11Display::named(name, &cause)) return x11Failure(cause);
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
        if (waitForStop(stop.descriptor(), kRetryMilliseconds)) return kExitOk;
    }
}

}  // namespace ccsd
