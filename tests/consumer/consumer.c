/* A program of someone else's on the installed public interface: it builds a descriptor from
 * the sRGB primaries and takes it apart, then waits with poll on a watch while another
 * process stores a descriptor, and reads that one back.
 *
 *   consumer [UPDATER]   the whole check; the other process runs "UPDATER update", or is a
 *                        child of this one when no UPDATER is given
 *   consumer update      stores the descriptor the check waits for
 *
 * The store is WINDIR's folder. Prints "consumer: ok" and gives 0 when all came back. */
#define _POSIX_C_SOURCE 200809L

#include <huereg.h>

#include <errno.h>
#include <math.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static const CSDChromaticities kSrgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
static const double kExponents[3] = {1.8, 2.2, 2.4};
static const char kCreator[] = "consumer update";

static int near(double a, double b) { return fabs(a - b) < 1e-6; }

static int fail(const char *what) {
    fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

/* 0 when the record holds the sRGB primaries and white and the exponents. */
static int checkRecord(HGLOBAL record, const char *what) {
    CSDChromaticities back;
    double black[3], gammas[3];
    const int32_t result = getRGBChromasGammas(record, &back, black, gammas);
    if (result == CSD_EXPONENTS && near(back.xg, 0.30) && near(back.yw, 0.3290) && near(gammas[1], 2.2))
        return 0;
    fprintf(stderr, "consumer: %s: result %d, green x %f, white y %f, gamma %f\n", what, (int)result,
            back.xg, back.yw, gammas[1]);
    return 1;
}

static int storeDescriptor(void) {
    HGLOBAL record = mkCSDUsingChromsExps(&kSrgb, 0, kExponents);
    if (record == NULL) return fail("mkCSDUsingChromsExps gave no record");
    const int32_t result = CCSDUpdate(record, kCreator, "heard by the watch");
    GlobalFree(record);
    return result == CSD_OK ? 0 : fail("CCSDUpdate failed");
}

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

/* Waits up to ten seconds for the watch to wake; 0 when it did. */
static int waitForChange(int watch) {
    struct pollfd ready = {watch, POLLIN, 0};
    int got;
    do {
        got = poll(&ready, 1, 10000);
    } while (got < 0 && errno == EINTR);
    return got == 1 && (ready.revents & POLLIN) ? 0 : fail("the watch did not wake");
}

static int hearAnUpdate(const char *updater) {
    const int watch = CCSDWatchOpen();
    if (watch < 0) return fail(strerror(errno));
    int failed = CCSDWatchRead(watch) != 0 ? fail("a change heard before any update") : 0;
    const pid_t child = startUpdater(updater);
    if (child < 0) failed = fail("cannot start the updater");
    if (!failed) failed = waitForChange(watch);
    if (!failed && CCSDWatchRead(watch) < 1) failed = fail("the watch woke with no change");
    int status = 0;
    if (child > 0 && (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
        failed = fail("the updater failed");
    if (!failed) {
        HGLOBAL record = NULL;
        char creator[256] = "";
        if (CCSDGetInfo(&record, NULL, creator, NULL, NULL, NULL) != CSD_OK || strcmp(creator, kCreator) != 0)
            failed = fail("the update's descriptor did not read back");
        else
            failed = checkRecord(record, "the stored descriptor");
        if (record != NULL) GlobalFree(record);
    }
    if (!failed && CCSDWatchRead(watch) != 0) failed = fail("a change heard twice");
    CCSDWatchClose(watch);
    return failed;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "update") == 0) return storeDescriptor();
    if (argc > 2) return fail("usage: consumer [UPDATER] | consumer update");

    HGLOBAL record = mkCSDUsingChromsExps(&kSrgb, 0, kExponents);
    if (record == NULL) return fail("mkCSDUsingChromsExps gave no record");
    const int built = checkRecord(record, "the built descriptor");
    GlobalFree(record);
    if (built != 0 || hearAnUpdate(argc == 2 ? argv[1] : NULL) != 0) return 1;
    puts("consumer: ok");
    return 0;
}
