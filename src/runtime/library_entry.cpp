/*
 * Counts process attaches so that a detach without one is turned away before the attach step;
 * thread notifications leave the count alone.
 */
#include "runtime/library_entry.h"

#include "store/change_message.h"

namespace {

// Process attaches not yet matched by a detach.
int processAttachments = 0;

}  // namespace

extern "C" BOOL libraryEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == kProcessDetach) {
        if (processAttachments <= 0) return FALSE;
        --processAttachments;
    } else if (reason == kProcessAttach) {
        ++processAttachments;
    }
    // Reached on a matched detach too; it registers only while no number is held.
    registerChangeMessage(instance, reason, reserved);
    return TRUE;
}
