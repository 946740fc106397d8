// Registered window messages and the broadcast, on a host that has no windows.
//
// A name's number is worked out from the name alone, so every process of every user agrees
// on it without sharing a file that someone else could make, fill or lock first. The host
// has no top-level windows, so a broadcast has nobody to reach: programs hear the store's
// changes through CCSDWatchOpen instead.
#include <stdint.h>

#include "fault_injection_internal.h"
#include "win32_posix.h"

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kRegisteredCount = 0x4000;  // 0xC000 ... 0xFFFF
constexpr size_t kMaxNameLength = 255;

// What an atom name may be: 1 to 255 characters.
bool validName(LPCSTR name) {
    if (name == nullptr || *name == '\0') return false;
    size_t length = 0;
    while (name[length] != '\0')
        if (++length > kMaxNameLength) return false;
    return true;
}

// A fixed hash (32-bit FNV-1a) of the name with its ASCII letters in lower case: the same
// number whatever the letters' case, the locale or the build.
UINT numberOfName(LPCSTR name) {
    uint32_t hash = 2166136261u;
    for (const char *c = name; *c != '\0'; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
        hash = (hash ^ byte) * 16777619u;
    }
    return kFirstRegistered + hash % kRegisteredCount;
}

}  // namespace

extern "C" UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
    if (hostCallFails(HOST_CALL_REGISTER_WINDOW_MESSAGE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!validName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return numberOfName(name);
}

// There are no windows to post to: a broadcast succeeds at once and reaches nobody.
extern "C" BOOL WINAPI PostMessageA(HWND window, UINT, WPARAM, LPARAM) {
    if (hostCallFails(HOST_CALL_POST_MESSAGE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window != HWND_BROADCAST) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}
