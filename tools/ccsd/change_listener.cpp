#include "change_listener.h"

#include "huereg.h"
#include "platform/win32api.h"

namespace ccsd {

namespace {

#ifdef _WIN32
// A hidden top-level window (not a message-only one: those get no broadcasts).
class WindowListener final : public ChangeListener {
public:
    bool create() {
        number_ = RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "ccsdChangeListener";
        RegisterClassA(&windowClass);
        window_ = CreateWindowExA(0, windowClass.lpszClassName, "ccsd watch", WS_OVERLAPPED, 0, 0, 0,
                                  0, nullptr, nullptr, windowClass.hInstance, nullptr);
        return number_ != 0 && window_ != nullptr;
    }
    ~WindowListener() override {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    Outcome wait(int milliseconds) override {
        const DWORD start = GetTickCount();
        for (;;) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                // The thread's other top-level windows (the system's own, for input methods)
                // get the broadcast too: one change is the message to our window.
                if (message.message == number_ && message.hwnd == window_) return Outcome::Changed;
                DispatchMessageA(&message);
            }
            DWORD left = INFINITE;
            if (milliseconds >= 0) {
                const DWORD spent = GetTickCount() - start;
                if (spent >= static_cast<DWORD>(milliseconds)) return Outcome::TimedOut;
                left = static_cast<DWORD>(milliseconds) - spent;
            }
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT) == WAIT_FAILED)
                return Outcome::Failed;
        }
    }

private:
    UINT number_ = 0;
    HWND window_ = nullptr;
};
using PlatformListener = WindowListener;
#else
// The host layer's listener for broadcasts.
class HostBroadcastListener final : public ChangeListener {
public:
    bool create() {
        number_ = RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME);
        listener_ = hostListenerOpen();
        return number_ != 0 && listener_ != nullptr;
    }
    ~HostBroadcastListener() override { hostListenerClose(listener_); }
    Outcome wait(int milliseconds) override {
        for (;;) {
            HostMessage message{};
            const int got = hostListenerReceive(listener_, milliseconds, &message);
            if (got < 0) return Outcome::Failed;
            if (got == 0) return Outcome::TimedOut;
            if (message.message == number_) return Outcome::Changed;
        }
    }

private:
    UINT number_ = 0;
    HostListener *listener_ = nullptr;
};
using PlatformListener = HostBroadcastListener;
#endif

}  // namespace

std::unique_ptr<ChangeListener> ChangeListener::open() {
    auto listener = std::make_unique<PlatformListener>();
    if (!listener->create()) return nullptr;
    return listener;
}

}  // namespace ccsd
