/* A program of someone else's on the installed public interface: it builds a descriptor from
 * the sRGB primaries and takes it apart, then waits with poll on a watch while another
 * process stores a descriptor, and reads that one back.
 *
 *   consumer [UPDATER]   the whole check; the other process runs "UPDATER update", or is a
 *                        child of this one when no UPDATER is given
 *   consumer update      stores the descriptor the check waits for
 *
 * The program has Win32 calls of its own beside the library (own_win32_names.c). The store is
 * WINDIR's folder. Prints "consumer: ok" and gives 0 when all came back. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "consumer_descriptor.h"

/* Starts the other process that stores; its id, or -1. */
static pid_t startUpdater(const char *updater) {
    const pid_t child = fork();
    if (child != 0) return child;
    if (updater != NULL) {
        execl(updater, updater, "update", (char *)NULL);
        _exit(127);
    }
    _exit(storeDescriptor());
}

/* A refusal leaves its cause, which has words: primaries on one line give no record. */
static int refusalSaysWhy(void) {
    const CSDChromaticities collinear = {0.5, 0.25, 0.25, 0.5, 0.375, 0.375, 0.3127, 0.3290};
    if (mkCSDUsingChromsExps(&collinear, 0, NULL) != NULL) return consumerFail("primaries on one line gave a record");
    if (CCSDLastError() != HUEREG_ERROR_INVALID_PARAMETER) return consumerFail(CCSDErrorText(CCSDLastError()));
    return CCSDErrorText(HUEREG_ERROR_INVALID_PARAMETER)[0] != '\0' ? 0 : consumerFail("a cause without words");
}

/* Waits up to ten seconds for the watch to wake; 0 when it did. */
static int waitForChange(int watch) {
    struct pollfd ready = {watch, POLLIN, 0};
    int got;
    do {
        got = poll(&ready, 1, 10000);
    } while (got < 0 && errno == EINTR);
    return got == 1 && (ready.revents & POLLIN) ? 0 : consumerFail("the watch did not wake");
}

static int hearAnUpdate(const char *updater) {
    const int watch = CCSDWatchOpen();
    if (watch < 0) return consumerFail(CCSDErrorText(CCSDLastError()));
    int failed = CCSDWatchRead(watch) != 0 ? consumerFail("a change heard before any update") : 0;
    const pid_t child = startUpdater(updater);
    if (child < 0) failed = consumerFail("cannot start the updater");
    if (!failed) failed = waitForChange(watch);
    if (!failed && CCSDWatchRead(watch) < 1) failed = consumerFail("the watch woke with no change");
    int status = 0;
    if (child > 0 && (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
        failed = consumerFail("the updater failed");
    if (!failed) failed = readBackDescriptor();
    if (!failed && CCSDWatchRead(watch) != 0) failed = consumerFail("a change heard twice");
    CCSDWatchClose(watch);
    return failed;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "update") == 0) return storeDescriptor();
    if (argc > 2) return consumerFail("usage: consumer [UPDATER] | consumer update");
    if (checkOwnWin32Names() != 0) return 1;

    if (buildAndCheckDescriptor() != 0 || refusalSaysWhy() != 0 ||
        hearAnUpdate(argc == 2 ? argv[1] : NULL) != 0)
        return 1;
    puts("consumer: ok");
    return 0;
}
