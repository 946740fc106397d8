/*
 * Runs a step in a forked child and carries its text back to the parent over a pipe. The parent
 * reads until the pipe closes, then reaps the child, so the report arrives whole before the exit
 * status is judged. holdEveryInotifyInstance is such a step: it gives up root and leaves its
 * descriptors open, which only a process about to end can afford.
 */
#include "support/child_process.h"

#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace huereg_test {

ChildOutcome runInChild(const std::function<std::string()> &step, unsigned seconds) {
    int ends[2];
    if (pipe(ends) != 0) return {false, std::string("no pipe: ") + std::strerror(errno)};
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return {false, std::string("no child: ") + std::strerror(errno)};
    }
    if (child == 0) {
        close(ends[0]);
        // The default action of SIGALRM kills a child that blocks; its end of the pipe closes with
        // it, which frees the parent from read.
        alarm(seconds);
        const std::string report = step();
        const bool sent = write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(sent ? 0 : 1);
    }
    // While the parent held this write end, read would never return 0 and the loop below would not
    // end.
    close(ends[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        outcome.report.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

std::string holdEveryInotifyInstance() {
    if (geteuid() != 0) return "not run as root";
    long instances = 0;
    std::ifstream("/proc/sys/fs/inotify/max_user_instances") >> instances;
    if (instances <= 0 || instances > 65536) return "an instance limit of " + std::to_string(instances);
    // Room for every instance and descriptors besides, so that the instances run out first.
    const rlim_t room = static_cast<rlim_t>(instances) + 256;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no descriptor limit: ") + std::strerror(errno);
    // This comes before the change of user, since raising the hard limit needs root's privilege.
    if (limit.rlim_cur < room) {
        limit.rlim_cur = room;
        if (limit.rlim_max < room) limit.rlim_max = room;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return std::string("cannot raise the descriptor limit: ") + std::strerror(errno);
    }
    // A user id of this child's own: another user's instances do not count towards it.
    const uid_t user = 200000 + static_cast<uid_t>(getpid() % 100000);
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
        return "cannot become user " + std::to_string(user) + ": " + std::strerror(errno);
    // One attempt more than the limit: with 128 instances allowed, the 129th must be refused.
    for (long opened = 0; opened <= instances; ++opened) {
        if (inotify_init1(IN_CLOEXEC) >= 0) continue;
        if (errno != EMFILE) return std::string("an instance failed: ") + std::strerror(errno);
        // EMFILE means either too many instances or no descriptors left. An eventfd takes a
        // descriptor but no instance, so its success shows that the instances ran out.
        const int spare = eventfd(0, EFD_CLOEXEC);
        if (spare < 0) return "no descriptor left after " + std::to_string(opened) + " instances";
        close(spare);
        return "";
    }
    return "more than " + std::to_string(instances) + " instances opened";
}

}  // namespace huereg_test
