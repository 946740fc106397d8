// The registered window message that tells every top-level window of a new descriptor.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern "C" {

// The number the system gave for the change message; 0 while none is held, and then
// nothing is posted. Set once per process, by the first registration that succeeds.
extern uint32_t changeMessageNumber;

// The library's attach step: registers the change message when no number is held yet.
// Ignores its three arguments (those of a library entry routine) and always gives 1, so
// that loading never fails on its account.
int32_t registerChangeMessage(HINSTANCE module, DWORD reason, LPVOID reserved);

// 1 when `message` is the change message, else 0 (message 0 while no number is held).
int32_t isChangeMessage(uint32_t message);

}  // extern "C"

namespace huereg {

// changeMessageNumber, read atomically.
inline uint32_t heldChangeMessage() {
    return __atomic_load_n(&changeMessageNumber, __ATOMIC_RELAXED);
}

}  // namespace huereg
