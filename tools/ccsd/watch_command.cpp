/*
 * Turns the parsed options into a WatchRequest, then loops on a ChangeListener until the wanted
 * number of changes or the deadline is reached. Option errors end the run before a listener is
 * opened. Each wake-up of the loop reads the current descriptor afresh, prints it to stdout and
 * runs the user's command before the next wait. Progress and failure messages written here go to
 * stderr, so stdout carries descriptors only.
 */
#include "watch_command.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "change_command.h"
#include "change_listener.h"
#include "huereg.h"
#include "loaded_descriptor.h"
#include "report.h"
#include "status.h"

namespace ccsd {

namespace {

constexpr long kMostChanges = 1000000;
// Also keeps the wait within an int: 86400 s is 86,400,000 ms, well below the 2,147,483,647 a
// 32-bit int holds.
constexpr double kLongestTimeout = 86400;  // seconds: a day

struct WatchRequest {
    long count = 0;              // 0: no bound
    double timeoutSeconds = -1;  // below 0: none
    const char *command = nullptr;
    bool json = false;
};

// The request of the options; the exit status of a usage error.
std::optional<int> readWatchRequest(const ParsedOptions &options, WatchRequest *request) {
    if (const char *text = optionValue(options, "count")) {
        const auto value = parseWholeNumber(text, 1, kMostChanges);
        if (!value)
            return usageError(std::string("--count: '") + text +
                                  "' is not a whole number from 1 to " +
                                  std::to_string(kMostChanges),
                              "watch");
        request->count = *value;
    }
    if (const char *text = optionValue(options, "timeout")) {
        const auto value = parseNumberList(text, 1);
        // Zero is accepted and differs from leaving the option out: it polls once without
        // blocking, while the default of -1 waits without a limit.
        if (!value || (*value)[0] < 0 || (*value)[0] > kLongestTimeout)
            return usageError(std::string("--timeout: '") + text +
                                  "' is not a number of seconds from 0 to " +
                                  std::to_string(static_cast<long>(kLongestTimeout)),
                              "watch");
        request->timeoutSeconds = (*value)[0];
    }
    request->command = optionValue(options, "exec");
    // A null command means --exec was not given, which is fine; only one given as an empty string
    // is refused.
    if (request->command != nullptr && *request->command == '\0')
        return usageError("--exec: the command is empty", "watch");
    request->json = hasOption(options, "json");
    return std::nullopt;
}

// Prints the latest descriptor and runs the request's command after a change.
void answerChange(const WatchRequest &request) {
    Descriptor descriptor;
    // A descriptor that does not read is reported; the next change may read.
    if (!loadDescriptor(nullptr, &descriptor).has_value()) {
        // Only the readable form gets a newline added here. The flush below matters when stdout is
        // a pipe or file, where output would otherwise sit in the buffer while the loop waits for
        // the next change.
        std::fputs(
            (request.json ? describeAsJson(descriptor) : describeForPeople(descriptor) + "\n")
                .c_str(),
            stdout);
        std::fflush(stdout);
    }
    // The command is the user's own text, run as it stands: nothing of the descriptor goes
    // into it. Its failure is told, and watching goes on.
    std::string cause;
    if (request.command != nullptr && !runChangeCommand(request.command, &cause)) {
        std::fprintf(stderr, "ccsd: the --exec command %s\n", cause.c_str());
        std::fflush(stderr);
    }
}

int watchChanges(const WatchRequest &request) {
    std::string cause;
    auto listener = ChangeListener::open(&cause);
    if (listener == nullptr) return libraryFailure(cause, CSD_ERR_FAIL);
    // Printed only once the listener is open, so whoever starts ccsd can wait for this line before
    // making a change.
    std::fputs("ccsd: watching for changes\n", stderr);
    std::fflush(stderr);

    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so --timeout 2.5 allows 2500 ms for the whole run, not for each
    // change. Without a timeout it lies a second in the past, and the check in the loop keeps it
    // from being used.
    const auto deadline = Clock::now() + std::chrono::milliseconds(
                                             static_cast<long long>(request.timeoutSeconds * 1000));
    long seen = 0;
    while (request.count == 0 || seen < request.count) {
        int wait = -1;
        if (request.timeoutSeconds >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            // Time spent in answerChange counts too. If the deadline passed meanwhile, the
            // listener is still asked once more, with a wait of 0 rather than a negative one,
            // which would mean no limit.
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        long changes = 0;
        const ChangeListener::Outcome outcome = listener->wait(wait, &changes, &cause);
        if (outcome == ChangeListener::Outcome::Failed) return libraryFailure(cause, CSD_ERR_FAIL);
        if (outcome == ChangeListener::Outcome::TimedOut) {
            if (request.count == 0) return kExitOk;
            std::fprintf(stderr, "ccsd: timed out after %ld of %ld changes\n", seen, request.count);
            return kExitLibraryFailure;
        }
        // Changes that came together are one reading of the latest descriptor.
        seen += changes;
        // The sum may pass the bound: with --count 3, two changes seen and two more arriving
        // together make 4, and the loop ends after this one print.
        answerChange(request);
    }
    return kExitOk;
}

}  // namespace

std::string watchHelp() {
    return "Usage: ccsd watch [--json] [--count N] [--timeout SECONDS] [--exec CMD]\n"
           "Waits for changes of the current descriptor and prints each new one as 'show' does.\n"
           "Changes that come close together are printed once, as the latest descriptor.\n"
           "  --json               one JSON object a line\n"
           "  --count N            stop after N changes\n"
           "  --timeout SECONDS    stop after that long; with --count, fewer changes than N by\n"
           "                       then is a failure (exit status 1)\n"
           "  --exec CMD           after each change, run CMD with /bin/sh -c (cmd /c on\n"
           "                       Windows) and wait for it; a failing CMD is reported and\n"
           "                       watching goes on\n";
}

int runWatch(const ParsedOptions &options) {
    WatchRequest request;
    if (const auto refused = readWatchRequest(options, &request)) return *refused;
    return watchChanges(request);
}

}  // namespace ccsd
