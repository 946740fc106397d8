/* A Windows program of someone else's on an installed HUEREG32.dll: it builds a descriptor
 * from the sRGB primaries and takes it apart, then starts a second copy of itself that stores
 * a descriptor, hears the change message with a top-level window, and reads that one back.
 *
 *   consumer_windows          the whole check
 *   consumer_windows update   stores the descriptor the check waits for
 *
 * Prints "consumer: ok" and gives 0 when all came back. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "consumer_descriptor.h"

#define WAIT_MS 10000

/* Runs "this-program update" and waits for it: 0 when it stored the descriptor. */
static int runUpdater(void) {
    char self[MAX_PATH];
    char command[MAX_PATH + 16];
    const DWORD length = GetModuleFileNameA(NULL, self, sizeof self);
    if (length == 0 || length >= sizeof self) return consumerFail("cannot name this program");
    snprintf(command, sizeof command, "\"%s\" update", self);
    STARTUPINFOA startup;
    PROCESS_INFORMATION child;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child))
        return consumerFail("cannot start the updater");
    DWORD status = 1;
    if (WaitForSingleObject(child.hProcess, WAIT_MS) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(child.hProcess, &status))
        status = 1;
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return status == 0 ? 0 : consumerFail("the updater failed");
}

/* Takes the window's messages for up to WAIT_MS: 0 once the change message came. */
static int waitForChange(HWND window, UINT change) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.hwnd == window && message.message == change) return 0;
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    } while (GetTickCount() - start < WAIT_MS);
    return consumerFail("the change message did not come");
}

static int hearAnUpdate(void) {
    const UINT change = RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME);
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "ConsumerChangeListener";
    if (change == 0 || RegisterClassA(&windowClass) == 0) return consumerFail("cannot register the listener");
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "consumer", WS_OVERLAPPED, 0, 0, 10, 10,
                                  NULL, NULL, windowClass.hInstance, NULL);
    if (window == NULL) return consumerFail("cannot make the listener's window");
    int failed = runUpdater();
    if (!failed) failed = waitForChange(window, change);
    if (!failed) failed = readBackDescriptor();
    DestroyWindow(window);
    return failed;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "update") == 0) return storeDescriptor();
    if (argc > 1) return consumerFail("usage: consumer_windows [update]");

    if (buildAndCheckDescriptor() != 0 || hearAnUpdate() != 0) return 1;
    puts("consumer: ok");
    return 0;
}
