#include "relay_command.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "change_window.h"
#include "huereg.h"
#include "platform/win32api.h"
#include "status.h"
#include "store/store_paths.h"
#include "store_places.h"

// After <windows.h>, which it needs.
#include <aclapi.h>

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

// Whether the token's SID of class `which` (TokenUser or TokenOwner) is `sid`.
bool tokenNames(HANDLE token, TOKEN_INFORMATION_CLASS which, PSID sid) {
    alignas(TOKEN_USER) unsigned char information[256];
    DWORD size = 0;
    if (!GetTokenInformation(token, which, information, sizeof information, &size)) return false;
    const PSID named = which == TokenUser ? reinterpret_cast<TOKEN_USER *>(information)->User.Sid
                                          : reinterpret_cast<TOKEN_OWNER *>(information)->Owner;
    return EqualSid(named, sid) != 0;
}

// Whether `object` belongs to this process's user: its owner is the user, or the owner the
// user's objects are given (the Administrators group, for an elevated administrator). Wine
// records no owner for objects made without one; only the programs of its own user reach
// its server.
bool ownedByThisUser(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = owner == nullptr;
    HANDLE token = nullptr;
    if (!ours && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        ours = tokenNames(token, TokenUser, owner) || tokenNames(token, TokenOwner, owner);
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return ours;
}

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

// Whether `since` (a GetTickCount reading) is at least the message wait ago.
bool waitedOut(DWORD since, DWORD now) {
    return now - since >= kMessageWaitMs;
}

// Whether a notice's name (UTF-16, `bytes` long) is the store file's, in any case.
bool namesStoreFile(const WCHAR *name, DWORD bytes) {
    const char *store = kCurrentStoreName + 1;  // without its leading separator
    const size_t length = std::strlen(store);
    if (bytes != length * sizeof(WCHAR)) return false;
    for (size_t i = 0; i < length; ++i) {
        const WCHAR c = name[i];
        const WCHAR lower = c >= L'A' && c <= L'Z' ? static_cast<WCHAR>(c - L'A' + L'a') : c;
        const char s = store[i];
        if (lower != static_cast<WCHAR>(s >= 'A' && s <= 'Z' ? s - 'A' + 'a' : s)) return false;
    }
    return true;
}

// The replacements of the store file that one batch of the folder's notices holds: each name
// moved or made there is one; a file written in place, with no such name, counts once; a
// batch the system could not hold (it says nothing) may hold any, and counts once.
long replacementsIn(const unsigned char *notices, DWORD bytes) {
    if (bytes == 0) return 1;
    long replaced = 0;
    bool written = false;
    for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
        const auto *notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(notices + at);
        const DWORD nameEnd =
            at + offsetof(FILE_NOTIFY_INFORMATION, FileName) + notice->FileNameLength;
        if (nameEnd <= bytes && namesStoreFile(notice->FileName, notice->FileNameLength)) {
            if (notice->Action == FILE_ACTION_ADDED ||
                notice->Action == FILE_ACTION_RENAMED_NEW_NAME)
                ++replaced;
            written = written || notice->Action == FILE_ACTION_MODIFIED;
        }
        if (notice->NextEntryOffset == 0) break;
        at += notice->NextEntryOffset;
    }
    return replaced > 0 ? replaced : written ? 1 : 0;
}

// The store folder's notices, the change message heard and posted through a hidden top-level
// window (a message-only window gets no broadcasts), and the match of replacements to
// messages: every update through the library replaces the file once and posts one message,
// in either order as the relay hears them, so a replacement that outnumbers the messages for
// the whole wait had none.
class Relay {
  public:
    Relay() = default;
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    ~Relay() {
        if (reading_) {  // the system writes into notices_ until the reading has ended
            CancelIo(folder_);
            DWORD bytes = 0;
            GetOverlappedResult(folder_, &overlapped_, &bytes, TRUE);
        }
        if (folder_ != INVALID_HANDLE_VALUE) CloseHandle(folder_);
        if (overlapped_.hEvent != nullptr) CloseHandle(overlapped_.hEvent);
        if (window_ != nullptr) DestroyWindow(window_);
        if (only_ != nullptr) CloseHandle(only_);
    }

    // Listens from here on; false with the reason in *cause.
    bool open(std::string *cause) {
        // Any program of the session may make an object of that name: one that another user
        // made, or that this user may not open, is no relay of ours and silences none.
        only_ = CreateMutexA(nullptr, FALSE, kRelayMutexName);
        const DWORD lockError = GetLastError();
        if (only_ != nullptr && lockError == ERROR_ALREADY_EXISTS && ownedByThisUser(only_)) {
            *cause = "another ccsd relay already runs in this session";
            return false;
        }
        if (only_ == nullptr || lockError == ERROR_ALREADY_EXISTS)
            std::fprintf(stderr,
                         "ccsd: the relay's lock %s is another user's: relaying without it\n",
                         kRelayMutexName);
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
        folder_ =
            CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        overlapped_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (folder_ == INVALID_HANDLE_VALUE || overlapped_.hEvent == nullptr || !readNotices()) {
            *cause = "cannot watch the store folder " + folder + " (error " +
                     std::to_string(GetLastError()) + ")";
            return false;
        }
        return true;
    }

    const std::string &file() const { return file_; }

    // Until stopped: 0, or 1 when watching failed.
    int run(HANDLE stop) {
        const HANDLE waits[2] = {overlapped_.hEvent, stop};
        for (;;) {
            if (!takeMessages()) return kExitOk;
            const DWORD now = GetTickCount();
            if (unannounced_ != 0 && waitedOut(since_, now)) {
                if (unannounced_ > 0) announce();
                unannounced_ = 0;  // messages whose replacements were never heard
            }
            const DWORD wait =
                unannounced_ != 0 ? kMessageWaitMs - (now - since_) : static_cast<DWORD>(INFINITE);
            const DWORD woke = MsgWaitForMultipleObjects(2, waits, FALSE, wait, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0 + 1) return kExitOk;
            if (woke == WAIT_FAILED || (woke == WAIT_OBJECT_0 && !takeNotices()))
                return libraryFailure("watching the store folder failed (error " +
                                          std::to_string(GetLastError()) + ")",
                                      CSD_ERR_FAIL);
        }
    }

  private:
    // Asks for the folder's next notices, which arrive at overlapped_'s event.
    bool readNotices() {
        reading_ =
            ReadDirectoryChangesW(folder_, notices_, sizeof notices_, FALSE,
                                  FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                      FILE_NOTIFY_CHANGE_SIZE,
                                  nullptr, &overlapped_, nullptr) != 0;
        return reading_;
    }

    // Counts the replacements of a batch of notices and asks for the next; false when the
    // folder can no longer be watched (removed, for one).
    bool takeNotices() {
        DWORD bytes = 0;
        const bool read = GetOverlappedResult(folder_, &overlapped_, &bytes, FALSE) != 0;
        reading_ = false;
        // More notices than the buffer holds: the batch says nothing, as an empty one.
        if (!read && GetLastError() != ERROR_NOTIFY_ENUM_DIR) return false;
        if (!read) bytes = 0;
        count(replacementsIn(notices_, bytes));
        return readNotices();
    }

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
        if (ownPosts_ > 0 && !waitedOut(postedAt_, GetTickCount())) {
            --ownPosts_;  // our own broadcast, back at our window
            return;
        }
        ownPosts_ = 0;
        count(-1);
    }

    // Adds replacements (or, negative, messages) to the balance; its wait starts when the
    // balance leaves zero or changes sign.
    void count(long change) {
        if (change == 0) return;
        const long before = unannounced_;
        unannounced_ += change;
        if (unannounced_ != 0 && (before == 0 || (before < 0) != (unannounced_ < 0)))
            since_ = GetTickCount();
    }

    // Posts the message once for the replacements that none followed.
    void announce() {
        if (PostMessageA(HWND_BROADCAST, number_, 0, 0)) {
            ++ownPosts_;
            postedAt_ = GetTickCount();
        }
    }

    HANDLE only_ = nullptr;
    HWND window_ = nullptr;
    HANDLE folder_ = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped_{};
    bool reading_ = false;  // a reading of notices is under way
    alignas(DWORD) unsigned char notices_[16384];
    UINT number_ = 0;
    std::string file_;
    long unannounced_ = 0;  // replacements heard less the messages heard, since the last post
    DWORD since_ = 0;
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
