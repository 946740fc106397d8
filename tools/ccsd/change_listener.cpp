#include "change_listener.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "huereg.h"
#include "platform/win32api.h"

#ifndef _WIN32
#include <errno.h>
#include <poll.h>

#include "status.h"
#include "store_places.h"
#else
#include "change_window.h"
#endif

namespace ccsd {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` for a wait of `milliseconds` (negative: for ever).
long millisecondsLeft(int milliseconds, Clock::time_point deadline) {
    if (milliseconds < 0) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? left : 0;
}

#ifdef _WIN32
// The change message, heard by a hidden top-level window.
class WindowListener final : public ChangeListener {
  public:
    bool create(std::string *cause) {
        const ChangeWindow made =
            createChangeWindow("ccsdChangeListener", "ccsd watch", DefWindowProcA);
        number_ = made.message;
        window_ = made.window;
        if (number_ != 0 && window_ != nullptr) return true;
        *cause = "cannot listen for the change message";
        return false;
    }
    ~WindowListener() override {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    Outcome wait(int milliseconds, long *changes, std::string *cause) override {
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
        for (;;) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                // The thread's other top-level windows (the system's own, for input methods)
                // get the broadcast too: one change is the message to our window.
                if (message.message == number_ && message.hwnd == window_) {
                    *changes = 1;
                    while (PeekMessageA(&message, window_, number_, number_, PM_REMOVE)) ++*changes;
                    return Outcome::Changed;
                }
                DispatchMessageA(&message);
            }
            const long left = millisecondsLeft(milliseconds, deadline);
            if (left == 0) return Outcome::TimedOut;
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                          left < 0 ? INFINITE : static_cast<DWORD>(left),
                                          QS_ALLINPUT) == WAIT_FAILED) {
                *cause = "waiting for the change message failed";
                return Outcome::Failed;
            }
        }
    }

  private:
    UINT number_ = 0;
    HWND window_ = nullptr;
};
using PlatformListener = WindowListener;
#else
// The store folder, for messages: "the store folder PATH".
std::string namedStoreFolder() {
    const std::string folder = shownPath(storeFolder());
    return folder.empty() ? "the store folder" : "the store folder " + folder;
}

// The library's watch descriptor, waited on with poll.
class WatchListener final : public ChangeListener {
  public:
    bool create(std::string *cause) {
        watch_ = CCSDWatchOpen();
        if (watch_ >= 0) return true;
        const int error = errno;
        const DWORD lastError = CCSDLastError();
        // Where no folder can be had, the setting that names none is the cause.
        DWORD folderError = ERROR_SUCCESS;
        if (storeFolder(&folderError).empty()) {
            *cause = storeFolderCause(folderError);
            return false;
        }
        // EMFILE is also the answer at the user's limit on inotify instances, which the
        // library tells from running out of descriptors by its cause.
        const std::string why =
            lastError == ERROR_NOT_ENOUGH_QUOTA ? CCSDErrorText(lastError) : std::strerror(error);
        *cause = "cannot watch " + namedStoreFolder() + ": " + why;
        return false;
    }
    ~WatchListener() override { CCSDWatchClose(watch_); }
    Outcome wait(int milliseconds, long *changes, std::string *cause) override {
        return waitWith({}, milliseconds, changes, cause);
    }
    Outcome waitWith(std::span<pollfd> others, int milliseconds, long *changes,
                     std::string *cause) override {
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
        std::vector<pollfd> waited(1 + others.size());
        for (;;) {
            waited[0] = {watch_, POLLIN, 0};
            std::copy(others.begin(), others.end(), waited.begin() + 1);
            const int got = poll(waited.data(), waited.size(),
                                 static_cast<int>(millisecondsLeft(milliseconds, deadline)));
            if (got < 0 && errno == EINTR) continue;
            if (got == 0) return Outcome::TimedOut;
            if (got > 0 && waited[0].revents == 0) {
                std::copy(waited.begin() + 1, waited.end(), others.begin());
                return Outcome::OtherReady;
            }
            const int heard = got < 0 ? -1 : CCSDWatchRead(watch_);
            if (heard > 0) {
                *changes = heard;
                return Outcome::Changed;
            }
            if (heard < 0) {
                *cause = errno == ENOENT
                             ? namedStoreFolder() + " was removed or moved away"
                             : std::string("waiting for changes failed: ") + std::strerror(errno);
                return Outcome::Failed;
            }
            // Another event of the folder: keep waiting for what is left of the time.
        }
    }

  private:
    int watch_ = -1;
};
using PlatformListener = WatchListener;
#endif

}  // namespace

std::unique_ptr<ChangeListener> ChangeListener::open(std::string *cause) {
    auto listener = std::make_unique<PlatformListener>();
    if (!listener->create(cause)) return nullptr;
    return listener;
}

}  // namespace ccsd
