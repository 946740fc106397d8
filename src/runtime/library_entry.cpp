#include "runtime/library_entry.h"

#include "store/change_message.h"

#ifdef _WIN32
#include <float.h>
#endif

namespace {

// Process attaches not yet matched by a detach.
int processAttachments = 0;

// All real arithmetic of the library is IEEE double: on i686 the x87 unit (which pow and
// the run-time may use) is set to a 53-bit significand. x86-64 computes doubles in SSE
// registers, and its run-time refuses the precision mask.
void useDoublePrecision() {
#if defined(_WIN32) && defined(__i386__)
    _controlfp(_PC_53, _MCW_PC);
#endif
}

}  // namespace

extern "C" BOOL libraryEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == kProcessDetach) {
        if (processAttachments <= 0) return FALSE;
        --processAttachments;
    } else if (reason == kProcessAttach) {
        ++processAttachments;
        useDoublePrecision();
    }
    registerChangeMessage(instance, reason, reserved);
    return TRUE;
}
