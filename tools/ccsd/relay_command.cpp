#include "relay_command.h"

#include <cstdio>

#include "change_window.h"
#include "huereg.h"
#include "platform/win32api.h"
#include "status.h"
#include "store/store_paths.h"
#include "store_places.h"

namespace ccsd {

namespace {

// How long a replacement of the store file waits for its change message before the relay
// posts one. An update through the library posts right after its move, still holding the
// update lock, so its message follows within milliseconds; half a second leaves that a wide
// margin on a busy machine, while an update made outside the library is still announced
// before a person looks for the change.
constexpr DWORD kMessageWaitMs = 500;

// One relay a session: a second one would announce every outside update twice.
constexpr char kRelayMutexName[] = "Local\\HUEREG32 ccsd relay";

// Set by a console control event (Ctrl+C, the console closed, logoff, shutdown); the handler
// then waits for the relay to end, since the system ends the process when it returns. Both
// live as long as the process: a handler may still be running when the relay ends.
HANDLE stopRequested = nullptr;
HANDLE relayEnded = nullptr;

BOOL WINAPI stopOnConsoleEvent(DWORD event) {
    SetEvent(stopRequested);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(relayEnded, 5000);
    return TRUE;
}

LRESULT CALLBACK relayWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// What tells the store file from its replacement without opening it (an open file would hold
// an update's move off for a moment): its times and size, or that there is none.
struct StoreFileStamp {
    bool present = false;
    FILETIME created{};
    FILETIME written{};
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
};

bool sameTime(const FILETIME &a, const FILETIME &b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

bool sameFile(const StoreFileStamp &a, const StoreFileStamp &b) {
    if (a.present != b.present) return false;
    return !a.present || (sameTime(a.created, b.created) && sameTime(a.written, b.written) &&
                          a.sizeHigh == b.sizeHigh && a.sizeLow == b.sizeLow);
}

StoreFileStamp stampOf(const std::string &path) {
    StoreFileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
    stamp.present = true;
    stamp.created = data.ftCreationTime;
    stamp.written = data.ftLastWriteTime;
    stamp.sizeHigh = data.nFileSizeHigh;
    stamp.sizeLow = data.nFileSizeLow;
    return stamp;
}

// Whether `since` (a GetTickCount reading) is at least the message wait ago.
bool waitedOut(DWORD since, DWORD now) {
    return now - since >= kMessageWaitMs;
}

// The store file, the change message heard and posted through a hidden top-level window (a
// message-only window gets no broadcasts), and the match of replacements to messages.
class Relay {
  public:
    Relay() = default;
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    ~Relay() {
        if (notice_ != INVALID_HANDLE_VALUE) FindCloseChangeNotification(notice_);
        if (window_ != nullptr) DestroyWindow(window_);
        if (only_ != nullptr) CloseHandle(only_);
    }

    // Listens from here on; false with the reason in *cause.
    bool open(std::string *cause) {
        only_ = CreateMutexA(nullptr, FALSE, kRelayMutexName);
        if (only_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
            *cause = "another ccsd relay already runs in this session";
            return false;
        }
        DWORD folderError = ERROR_SUCCESS;
        const std::string folder = storeFolder(&folderError);
        file_ = storeFile(kCurrentStoreName);
        if (folder.empty() || file_.empty()) {
            *cause = storeFolderCause(folderError);
            return false;
        }
        const ChangeWindow made =
            createChangeWindow("ccsdRelay", "ccsd relay", relayWindowProcedure);
        number_ = made.message;
        window_ = made.window;
        if (number_ == 0 || window_ == nullptr) {
            *cause = "cannot listen for the change message";
            return false;
        }
        // Watched before the file is first looked at, so that no replacement is missed.
        notice_ = FindFirstChangeNotificationA(
            folder.c_str(), FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
        if (notice_ == INVALID_HANDLE_VALUE) {
            *cause = "cannot watch the store folder " + folder + " (error " +
                     std::to_string(GetLastError()) + ")";
            return false;
        }
        stamp_ = stampOf(file_);
        return true;
    }

    const std::string &file() const { return file_; }

    // Until stopped: 0, or 1 when watching failed.
    int run(HANDLE stop) {
        const HANDLE waits[2] = {notice_, stop};
        for (;;) {
            if (!takeMessages()) return kExitOk;
            const DWORD now = GetTickCount();
            if (pending_ && waitedOut(pendingSince_, now)) announce();
            const DWORD wait =
                pending_ ? kMessageWaitMs - (now - pendingSince_) : static_cast<DWORD>(INFINITE);
            const DWORD woke = MsgWaitForMultipleObjects(2, waits, FALSE, wait, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0 + 1) return kExitOk;
            if (woke == WAIT_FAILED ||
                (woke == WAIT_OBJECT_0 && !FindNextChangeNotification(notice_)))
                return libraryFailure("watching the store folder failed (error " +
                                          std::to_string(GetLastError()) + ")",
                                      CSD_ERR_FAIL);
            if (woke == WAIT_OBJECT_0) noticeStoreFile();
        }
    }

  private:
    // Takes the messages waiting, counting the change messages that others posted; false on
    // WM_QUIT.
    bool takeMessages() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return false;
            // The thread's other top-level windows get the broadcast too: one change is the
            // message to our window.
            if (message.message == number_ && message.hwnd == window_) {
                heardMessage();
            } else {
                DispatchMessageA(&message);
            }
        }
        return true;
    }

    void heardMessage() {
        const DWORD now = GetTickCount();
        if (ownPosts_ > 0 && !waitedOut(postedAt_, now)) {
            --ownPosts_;  // our own broadcast, back at our window
            return;
        }
        ownPosts_ = 0;
        if (pending_) {
            pending_ = false;  // the replacement was announced by its updater
            return;
        }
        // The message came first: it announces the replacement about to be noticed.
        if (earlyMessages_ > 0 && waitedOut(earlyAt_, now)) earlyMessages_ = 0;
        ++earlyMessages_;
        earlyAt_ = now;
    }

    // The store folder changed: was the store file replaced?
    void noticeStoreFile() {
        const StoreFileStamp now = stampOf(file_);
        const bool replaced = now.present && !sameFile(now, stamp_);
        stamp_ = now;
        if (!replaced) return;
        const DWORD tick = GetTickCount();
        if (earlyMessages_ > 0 && !waitedOut(earlyAt_, tick)) {
            --earlyMessages_;
            return;
        }
        earlyMessages_ = 0;
        if (!pending_) {
            pending_ = true;
            pendingSince_ = tick;
        }
    }

    // Posts the message once for the replacements that none followed.
    void announce() {
        pending_ = false;
        if (PostMessageA(HWND_BROADCAST, number_, 0, 0)) {
            ++ownPosts_;
            postedAt_ = GetTickCount();
        }
    }

    HANDLE only_ = nullptr;
    HWND window_ = nullptr;
    HANDLE notice_ = INVALID_HANDLE_VALUE;
    UINT number_ = 0;
    std::string file_;
    StoreFileStamp stamp_;
    bool pending_ = false;  // a replacement that no message has followed yet
    DWORD pendingSince_ = 0;
    long earlyMessages_ = 0;  // messages heard before the replacement they announce
    DWORD earlyAt_ = 0;
    long ownPosts_ = 0;  // our broadcasts not yet back at our window
    DWORD postedAt_ = 0;
};

}  // namespace

std::string relayHelp() {
    return "Usage: ccsd relay\n"
           "Watches the store file and, when it is replaced and no change message follows\n"
           "within half a second, posts the change message to every top-level window, once.\n"
           "Run it inside a Wine prefix so that the prefix's Windows programs hear the updates\n"
           "of native programs. Updates through the library are not announced twice.\n"
           "Stops on Ctrl+C, WM_CLOSE, WM_QUIT or the end of the session.\n";
}

int runRelay(const ParsedOptions &) {
    stopRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    relayEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (stopRequested == nullptr || relayEnded == nullptr)
        return libraryFailure("cannot make the relay's events", CSD_ERR_FAIL);
    SetConsoleCtrlHandler(stopOnConsoleEvent, TRUE);
    int status = kExitOk;
    {
        Relay relay;
        std::string cause;
        if (!relay.open(&cause)) {
            status = libraryFailure(cause, CSD_ERR_FAIL);
        } else {
            std::fprintf(stderr, "ccsd: relaying changes of %s\n", relay.file().c_str());
            std::fflush(stderr);
            status = relay.run(stopRequested);
        }
    }
    SetEvent(relayEnded);
    SetConsoleCtrlHandler(stopOnConsoleEvent, FALSE);
    return status;
}

}  // namespace ccsd
