/*
 * Registers the change message and a window class, then creates a zero-sized window without
 * showing it. A failure leaves the window null or the message 0, which the caller tests before
 * using either.
 */
#include "change_window.h"

#include "huereg.h"

namespace ccsd {

ChangeWindow createChangeWindow(const char *className, const char *title, WNDPROC procedure) {
    ChangeWindow made;
    made.message = RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    made.window = CreateWindowExA(0, className, title, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    return made;
}

}  // namespace ccsd
