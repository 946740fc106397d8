// Movable global memory. A handle names a slot of a table (index and generation), never an
// address: a freed or unknown handle is recognised and refused instead of touching memory.
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "fault_injection_internal.h"
#include "win32_posix.h"

namespace {

constexpr DWORD kErrorNotLocked = 158;
constexpr SIZE_T kLargestBlock = 0x7FFFFFFF;  // what a 32-bit process could ever get
constexpr unsigned char kFreshByte = 0xA5;    // shows reads of bytes nobody wrote

struct Slot {
    unsigned char *data = nullptr;
    SIZE_T bytes = 0;
    unsigned locks = 0;
    uint32_t generation = 0;
    bool live = false;
};

std::mutex tableMutex;
std::vector<Slot> slots;
std::vector<size_t> freeSlots;

HGLOBAL handleFor(size_t index, uint32_t generation) {
    uintptr_t value = (static_cast<uintptr_t>(index + 1) << 4) | 0x6;
    if constexpr (sizeof(uintptr_t) >= 8) value |= static_cast<uintptr_t>(generation) << 36;
    return reinterpret_cast<HGLOBAL>(value);
}

// The slot a handle names, or null when the handle is not a live block. Caller holds the mutex.
Slot *findSlot(HGLOBAL handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if ((value & 0xF) != 0x6) return nullptr;
    const size_t index = ((value >> 4) & 0xFFFFFFFu) - 1;
    if (index >= slots.size()) return nullptr;
    Slot &slot = slots[index];
    if (!slot.live || handleFor(index, slot.generation) != handle) return nullptr;
    return &slot;
}

}  // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (hostCallFails(HOST_CALL_GLOBAL_ALLOC) || bytes > kLargestBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    unsigned char *data = nullptr;
    if (bytes > 0) {
        data = static_cast<unsigned char *>(malloc(bytes));
        if (data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        memset(data, (flags & GMEM_ZEROINIT) ? 0 : kFreshByte, bytes);
    }
    std::lock_guard lock(tableMutex);
    size_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        index = slots.size();
        slots.emplace_back();
    }
    Slot &slot = slots[index];
    slot.data = data;
    slot.bytes = bytes;
    slot.locks = 0;
    slot.live = true;
    return handleFor(index, slot.generation);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL block) {
    std::lock_guard lock(tableMutex);
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (slot->data == nullptr) return nullptr;  // a block of no bytes has nothing to lock
    if (slot->locks < GMEM_LOCKCOUNT) ++slot->locks;
    return slot->data;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL block) {
    std::lock_guard lock(tableMutex);
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (slot->locks == 0) {
        SetLastError(kErrorNotLocked);
        return FALSE;
    }
    if (--slot->locks == 0) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    return TRUE;
}

// Like Windows, frees a block even while it is locked. Returns null on success.
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    if (block == nullptr) return nullptr;
    unsigned char *data;
    {
        std::lock_guard lock(tableMutex);
        Slot *slot = findSlot(block);
        if (slot == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return block;
        }
        data = slot->data;
        *slot = Slot{.generation = slot->generation + 1};
        freeSlots.push_back(static_cast<size_t>(slot - slots.data()));
    }
    free(data);
    return nullptr;
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL block) {
    std::lock_guard lock(tableMutex);
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return slot->bytes;
}

extern "C" UINT WINAPI GlobalFlags(HGLOBAL block) {
    std::lock_guard lock(tableMutex);
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    UINT flags = slot->locks & GMEM_LOCKCOUNT;
    if (slot->data == nullptr) flags |= GMEM_DISCARDED;
    return flags;
}

extern "C" SIZE_T hostGlobalBlockCount(void) {
    std::lock_guard lock(tableMutex);
    return slots.size() - freeSlots.size();
}

extern "C" SIZE_T hostGlobalLockedBlockCount(void) {
    std::lock_guard lock(tableMutex);
    SIZE_T locked = 0;
    for (const Slot &slot : slots) locked += slot.live && slot.locks > 0;
    return locked;
}
