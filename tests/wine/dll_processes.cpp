/*
 * Plays both sides of the multi-process tests: the helper roles that a restarted dll_test takes
 * on, and the parent functions that start those helpers and judge them by exit code and printed
 * counts. A parent creates a named event, passes its name on the command line and waits for it, so
 * that a listener's window exists before the store changes. ChangeWindow does the hearing by
 * polling its thread's message queue. The load test ties these together: listeners start first,
 * writers and readers follow, and a stop event ends the listeners once the others are done.
 */
#include "dll_processes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "huereg.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace huereg_dll_test {

namespace {

constexpr char kWindowClass[] = "HueregChangeWindow";
constexpr DWORD kLoadEndMs = 30000;  // the longest a load process may run past its time

// The writer's number is hidden in the first white point value, so that a reader can tell from the
// record alone who wrote it: writer 1 gives 0.91, writer 5 gives 0.95. updateOrRead reverses this
// sum, so change both together.
CSDRecord writerRecord(int writer) {
    CSDRecord record = huereg_test::crypticXyzRecord();
    record.whitePoint[0] = 0.9 + writer / 100.0;
    return record;
}

std::string writerName(int writer) { return "writer " + std::to_string(writer); }

// Sets the named event that a test waits on before it goes on.
bool signalReady(const char *eventName) {
    // Opening does not create: the parent must have made the event before it starts the helper, or
    // this gives false.
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName);
    if (ready == nullptr) return false;
    SetEvent(ready);
    CloseHandle(ready);
    return true;
}

int listenOnce(const char *readyEventName) {
    // The window must exist before the event is set, because the parent updates the store as soon
    // as it sees the event. A message sent earlier would be lost and the wait would time out with
    // 4.
    ChangeWindow window;
    if (!window.ready()) return 2;
    if (!signalReady(readyEventName)) return 3;
    return window.waitForChange(kHelperTimeoutMs) ? 0 : 4;
}

// Counts change messages until the stop event is set; then takes what is still waiting.
int countChanges(const char *readyEventName, const char *stopEventName) {
    ChangeWindow window;
    // Opened before readiness is signalled, so a missing stop event ends the helper at once
    // instead of leaving it to count until the time limit.
    HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, stopEventName);
    if (!window.ready() || stop == nullptr) return 2;
    if (!signalReady(readyEventName)) return 3;
    long heard = 0;
    const DWORD start = GetTickCount();
    DWORD woke = WAIT_TIMEOUT;
    // The limit of 10 * 30000 ms, five minutes, ends a listener whose parent died without setting
    // the event. The unsigned difference stays right when the tick count wraps.
    while (woke != WAIT_OBJECT_0 && GetTickCount() - start < 10 * kLoadEndMs) {
        heard += window.takeChanges();
        // Wakes for the stop event (WAIT_OBJECT_0), for a message (WAIT_OBJECT_0 + 1) or after 100
        // ms; the first of these ends the loop.
        woke = MsgWaitForMultipleObjects(1, &stop, FALSE, 100, QS_ALLINPUT);
    }
    // Messages may have come in between the last pass and the stop event, so the queue is emptied
    // once more.
    heard += window.takeChanges();
    CloseHandle(stop);
    if (woke != WAIT_OBJECT_0) return 4;
    // Four numbers, because runLoad parses the same format from every child; the changes heard
    // land in LoadCount::done.
    std::printf("%ld 0 0 0\n", heard);
    return 0;
}

// Counts the change messages of one update (and whatever follows it for `milliseconds`),
// ready once READYFILE exists; prints the count and what the store holds.
int hearChanges(const char *readyFile, DWORD milliseconds) {
    ChangeWindow window;
    if (!window.ready()) return 2;
    // The file's existence is the signal, so it is made after the window and closed at once, with
    // nothing written to it.
    const HANDLE ready = CreateFileA(readyFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 3;
    CloseHandle(ready);
    const long heard = window.countChanges(kHelperTimeoutMs, milliseconds);
    HGLOBAL record = nullptr;
    char creator[256] = "", description[256] = "";
    const int32_t read = CCSDGetInfo(&record, nullptr, creator, description, nullptr, nullptr);
    if (record != nullptr) GlobalFree(record);
    std::printf("heard %ld; read %d; creator %s; description %s\n", heard, static_cast<int>(read),
                creator, description);
    // The exit code tells whether a change was heard; a failed read shows in the printed line
    // alone.
    return heard > 0 ? 0 : 4;
}

int stopRelay() {
    // Posting returns before the relay has handled the message, hence the polling until the window
    // is gone. Exit code 2 means no relay window or a failed post, 4 a window that outlived the
    // wait.
    const HWND window = relayWindow();
    if (window == nullptr || !PostMessageA(window, WM_CLOSE, 0, 0)) return 2;
    const DWORD start = GetTickCount();
    while (IsWindow(window) && GetTickCount() - start < kHelperTimeoutMs) Sleep(20);
    return IsWindow(window) ? 4 : 0;
}

// One writer (0 or more) or reader (-1) of the load test: prints its counts.
int updateOrRead(int writer, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    LoadCount count;
    int32_t lastCode = 0;
    while (GetTickCount() - start < milliseconds) {
        bool ok = false;
        if (writer >= 0) {
            HGLOBAL block = huereg_test::makeRecordBlock(writerRecord(writer));
            // The creator text and the white point carry the same number, which gives a reader two
            // places to compare.
            lastCode = CCSDUpdate(block, writerName(writer).c_str(), "load");
            ok = lastCode == CSD_OK;
            GlobalFree(block);
        } else {
            HGLOBAL block = nullptr;
            char creator[256];
            lastCode = CCSDGetInfo(&block, nullptr, creator, nullptr, nullptr, nullptr);
            if (lastCode == CSD_OK) {
                const CSDRecord got = huereg_test::readRecord(block);
                // Rounding absorbs the floating-point error: 0.91 - 0.9 is not exactly 0.01, yet
                // times 100 it rounds to 1.
                const int w = static_cast<int>(std::lround((got.whitePoint[0] - 0.9) * 100));
                // A mix of two updates fails here: creator "writer 0" with a white point of 0.91
                // gives w = 1, and "writer 1" does not match. The record that runLoad stores first
                // gives w = 5 and passes, but adds to neither writer's count.
                ok = creator == writerName(w) && got.whitePoint[2] == 1.089;
                count.fromFirst += ok && w == 0 ? 1 : 0;
                count.fromSecond += ok && w == 1 ? 1 : 0;
            }
            if (block != nullptr) GlobalFree(block);
            Sleep(1);  // a reader that does something with what it read
        }
        ++count.done;
        // A failure does not end the loop or change the exit code; the parent learns of it from
        // the printed count.
        count.failed += ok ? 0 : 1;
        if (!ok)
            std::fprintf(stderr, "%s failed: %d (error %lu)\n", writer >= 0 ? "update" : "read",
                         static_cast<int>(lastCode), GetLastError());
    }
    std::printf("%ld %ld %ld %ld\n", count.done, count.failed, count.fromFirst, count.fromSecond);
    return 0;
}

}  // namespace

std::string selfProgram() { return huereg_test::programBeside("dll_test"); }

std::string peerProgram() {
    // A std::string must not be built from a null pointer, so an unset variable becomes the empty
    // string.
    const char *peer = std::getenv("HUEREG_PEER_PROGRAM");
    return peer != nullptr ? peer : "";
}

const char *selfArchitecture() { return sizeof(void *) == 8 ? "64-bit" : "32-bit"; }
const char *peerArchitecture() { return sizeof(void *) == 8 ? "32-bit" : "64-bit"; }

int runHelperRole(int argc, char **argv) {
    // The count covers the program name and the role too: "--load 0 1500" has argc 4, which is 2 +
    // 2. A role with the wrong number of arguments matches nothing and falls through to -1.
    const auto is = [&](const char *role, int arguments) {
        return argc == 2 + arguments && std::strcmp(argv[1], role) == 0;
    };
    if (is("--listen", 1)) return listenOnce(argv[2]);
    if (is("--count-changes", 2)) return countChanges(argv[2], argv[3]);
    if (is("--read", 1)) return readExample(argv[2]);
    if (is("--update", 1)) return storeExample(argv[2]) == CSD_OK ? 0 : 6;
    if (is("--stop-relay", 0)) return stopRelay();
    if (is("--hear", 2)) return hearChanges(argv[2], static_cast<DWORD>(std::atoi(argv[3])));
    if (is("--load", 2)) return updateOrRead(std::atoi(argv[2]), static_cast<DWORD>(std::atoi(argv[3])));
    return -1;
}

HWND relayWindow() { return FindWindowA("ccsdRelay", nullptr); }

DWORD runHelper(const std::string &program, const std::vector<std::string> &arguments) {
    huereg_test::BackgroundProgram helper(program, arguments);
    // Five seconds more than a helper's own wait, so that a listener that hears nothing can still
    // exit with its own code 4.
    const huereg_test::ProgramRun run = helper.finish(kHelperTimeoutMs + 5000);
    if (!run.err.empty()) std::fprintf(stderr, "%s: %s\n", program.c_str(), run.err.c_str());
    return run.status < 0 ? 100 : static_cast<DWORD>(run.status);
}

DWORD storeExampleHeardBy(const std::string &program, const char *creator) {
    // The process id keeps test programs that run at the same time from sharing an event.
    const std::string readyName = "HueregListenerReady-" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    // 101 and 102 are failures on this side, kept apart from the listener's own exit codes 0, 2, 3
    // and 4.
    if (ready == nullptr) return 101;
    huereg_test::BackgroundProgram listener(program, {"--listen", readyName});
    const bool listening = WaitForSingleObject(ready, kHelperTimeoutMs) == WAIT_OBJECT_0;
    CloseHandle(ready);
    if (!listening) return 102;
    EXPECT_EQ(storeExample(creator), CSD_OK);
    const huereg_test::ProgramRun run = listener.finish(kHelperTimeoutMs + 5000);
    return run.status < 0 ? 100 : static_cast<DWORD>(run.status);
}

int32_t storeExample(const char *creator) {
    HGLOBAL record = huereg_test::makeRecordBlock(huereg_test::crypticXyzRecord());
    int32_t result = CCSDUpdate(record, creator, "shared");
    // CCSDUpdate must give back every lock it takes on the caller's block. A lock left behind
    // replaces the result, even a successful one.
    if ((GlobalFlags(record) & GMEM_LOCKCOUNT) != 0) result = kLockLeft;
    GlobalFree(record);
    return result;
}

int readExample(const char *creator) {
    HGLOBAL record = nullptr;
    char version[256], creatorRead[256], description[256];
    const int32_t result = CCSDGetInfo(&record, version, creatorRead, description, nullptr, nullptr);
    // Also catches a call that reports success without handing over a record.
    if (result != CSD_OK || record == nullptr) return 10 - result;
    const CSDRecord got = huereg_test::readRecord(record);
    GlobalFree(record);
    const CSDRecord expected = huereg_test::crypticXyzRecord();
    // The white point is compared bit for bit, so the stored text must parse back to the very same
    // doubles.
    const bool same = got.kind == expected.kind && got.space == expected.space &&
                      std::memcmp(got.whitePoint, expected.whitePoint, sizeof got.whitePoint) == 0 &&
                      std::strcmp(creatorRead, creator) == 0 && std::strcmp(version, "0.006") == 0;
    return same ? 0 : 5;
}

// Windows gives every process the same number for the same message name, which is how this window
// recognises what another process sends.
ChangeWindow::ChangeWindow() : number_(RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME)) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    // A second ChangeWindow in one process finds the class already there; registering it again
    // would fail.
    if (!GetClassInfoA(instance, kWindowClass, &windowClass)) {
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kWindowClass;
        if (RegisterClassA(&windowClass) == 0) return;
    }
    // Has no parent, which makes it top-level and so within reach of a broadcast; it is not shown.
    // If creation fails, window_ stays null and ready() is false.
    window_ = CreateWindowExA(0, kWindowClass, "change listener", WS_OVERLAPPED, 0, 0, 10, 10,
                              nullptr, nullptr, instance, nullptr);
}

ChangeWindow::~ChangeWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

long ChangeWindow::takeChanges() {
    long changes = 0;
    MSG message;
    // Takes messages for all windows of this thread, not just this one, and dispatches those that
    // are not the change message.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.hwnd == window_ && message.message == number_ && message.wParam == 0 &&
            message.lParam == 0)
            ++changes;
        else
            DispatchMessageA(&message);
    }
    return changes;
}

bool ChangeWindow::waitForChange(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // Looks before it waits, so a message already queued counts even with a timeout of 0.
    do {
        if (takeChanges() > 0) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    } while (GetTickCount() - start < timeoutMs);
    return takeChanges() > 0;
}

long ChangeWindow::countChanges(DWORD firstWithinMs, DWORD thenForMs) {
    const DWORD start = GetTickCount();
    long heard = takeChanges();
    while (heard == 0 && GetTickCount() - start < firstWithinMs) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        heard += takeChanges();
    }
    if (heard == 0) return 0;
    const DWORD first = GetTickCount();
    // The period runs from the first message heard and later ones do not extend it: with thenForMs
    // 500 and a first message at 3000 ms, counting ends at about 3500 ms.
    while (GetTickCount() - first < thenForMs) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        heard += takeChanges();
    }
    return heard + takeChanges();
}

bool runLoad(const std::vector<LoadProcess> &processes, DWORD milliseconds,
             std::vector<LoadCount> &counts) {
    // A whole record is there before the first reader comes.
    HGLOBAL first = huereg_test::makeRecordBlock(writerRecord(5));
    EXPECT_EQ(CCSDUpdate(first, writerName(5).c_str(), "load"), CSD_OK);
    GlobalFree(first);

    const std::string tag = std::to_string(GetCurrentProcessId());
    const std::string stopName = "HueregLoadStop-" + tag;
    // Manual reset, so that one SetEvent releases every listener; an auto-reset event would
    // release a single one.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, stopName.c_str());
    std::vector<std::unique_ptr<huereg_test::BackgroundProgram>> children(processes.size());
    // The first failure clears this, and the loops below then start and collect no more children.
    bool ran = stop != nullptr;
    // The listeners first, each with its window up before any update.
    for (size_t p = 0; ran && p < processes.size(); ++p) {
        if (processes[p].role != kListener) continue;
        const std::string readyName = "HueregLoadReady-" + tag + "-" + std::to_string(p);
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
        children[p] = std::make_unique<huereg_test::BackgroundProgram>(
            processes[p].program, std::vector<std::string>{"--count-changes", readyName, stopName});
        // Each listener is waited for in turn, so all windows are up before the first writer
        // starts.
        ran = ready != nullptr && WaitForSingleObject(ready, kHelperTimeoutMs) == WAIT_OBJECT_0;
        EXPECT_TRUE(ran) << "listener " << p << " (" << processes[p].program << ") is not ready";
        if (ready != nullptr) CloseHandle(ready);
    }
    for (size_t p = 0; ran && p < processes.size(); ++p) {
        if (processes[p].role == kListener) continue;
        children[p] = std::make_unique<huereg_test::BackgroundProgram>(
            processes[p].program,
            std::vector<std::string>{"--load", std::to_string(processes[p].role), std::to_string(milliseconds)});
    }
    counts.assign(processes.size(), LoadCount{});
    // The updaters and readers end first; then the listeners take what is still queued.
    for (bool listeners : {false, true}) {
        // Set even after a failure, so that listeners already started do not run on to their own
        // limit.
        if (listeners && stop != nullptr) SetEvent(stop);
        for (size_t p = 0; ran && p < processes.size(); ++p) {
            if ((processes[p].role == kListener) != listeners) continue;
            // Counts from this call, not from the child's start: 1500 ms of load allows 31500 ms
            // here.
            const huereg_test::ProgramRun run = children[p]->finish(milliseconds + kLoadEndMs);
            LoadCount &count = counts[p];
            ran = run.status == 0 && std::sscanf(run.out.c_str(), "%ld %ld %ld %ld", &count.done,
                                                 &count.failed, &count.fromFirst, &count.fromSecond) == 4;
            EXPECT_TRUE(ran) << processes[p].program << " role " << processes[p].role << " exited "
                             << run.status << ": " << run.out << run.err.substr(0, 400);
            EXPECT_EQ(count.failed, 0) << run.err.substr(0, 400);
        }
    }
    if (stop != nullptr) CloseHandle(stop);
    return ran;
}

}  // namespace huereg_dll_test
