// Windows only: the window through which ccsd hears the change message.
#pragma once

#include "platform/win32api.h"

namespace ccsd {

// A hidden top-level window of class `className` and the number of the change message, which
// the system posts to every top-level window (a message-only window gets no broadcasts).
// The window is null, or the number 0, when it cannot be had.
struct ChangeWindow {
    HWND window = nullptr;
    UINT message = 0;
};
ChangeWindow createChangeWindow(const char *className, const char *title, WNDPROC procedure);

}  // namespace ccsd
