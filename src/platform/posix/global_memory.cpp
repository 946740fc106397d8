// Movable global memory. A handle names a slot of a table (index and generation), never an
// address: a freed or unknown handle is recognised and refused instead of touching memory.
//
// Slots live in one table that is never moved or freed, so every call reads them without a
// lock. A slot's generation and liveness are one atomic word: a free succeeds only for the
// handle's own generation, exactly once. Freed slots go to a small cache of the thread's
// own; only making new slots and moving slots between threads take the mutex. A lock or
// unlock is one atomic add or subtract.
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "fault_injection_internal.h"
#include "win32_posix.h"

namespace {

constexpr SIZE_T kLargestBlock = 0x7FFFFFFF;  // what a 32-bit process could ever get
constexpr int kMostLocks = static_cast<int>(GMEM_LOCKCOUNT);  // the count stays there
// A zeroed block of this size or more comes from calloc, which gets it zeroed from the system
// without a fill. A smaller one is taken from malloc and filled: calloc passes by the
// thread's cache of small blocks that malloc serves from, and costs several times as much.
constexpr SIZE_T kZeroedByCalloc = 64 * 1024;
#ifndef NDEBUG
// Debug builds fill every block not asked zeroed, so that reads of bytes nobody wrote show;
// other builds leave the bytes as malloc gives them and do not pay for the fill.
constexpr unsigned char kFreshByte = 0xA5;
#endif

// The table is reserved whole at the first allocation and backed by memory only as slots
// are made: a slot's address is the base plus its index, with no lookup in between.
constexpr size_t kMaxSlots = size_t{1} << 20;  // a million blocks at once

// The slot's state word: its generation times two, plus one while it holds a block.
constexpr uint64_t kLiveBit = 1;

// A slot has a cache line of its own: threads that each keep allocating and freeing their own
// blocks never write a line that another thread's slot shares.
struct alignas(64) Slot {
    std::atomic<uint64_t> state{0};
    // The lock count. For the moment between an add and its undo, it may stand above
    // kMostLocks (a lock past saturation) or below zero (an unlock that found none).
    std::atomic<int> locks{0};
    unsigned char *data = nullptr;  // set before the slot is published live
    SIZE_T bytes = 0;
};

Slot *slotTable = nullptr;         // written once, under the mutex, before any slot is made
std::atomic<size_t> slotsMade{0};  // slots ever made; indexes below it are valid
std::mutex allocationMutex;        // the shared free list and making new slots
std::vector<size_t> freeSlots;

// Free slots of this thread, taken and given without the mutex; what is left when the
// thread ends goes back to the shared list.
struct ThreadSlotCache {
    static constexpr int kSize = 64;
    size_t slots[kSize];
    int count = 0;
    ~ThreadSlotCache() {
        std::lock_guard lock(allocationMutex);
        freeSlots.insert(freeSlots.end(), slots, slots + count);
    }
};
thread_local ThreadSlotCache slotCache;

Slot *slotAt(size_t index) { return &slotTable[index]; }

HGLOBAL handleFor(size_t index, uint64_t generation) {
    uintptr_t value = (static_cast<uintptr_t>(index + 1) << 4) | 0x6;
    if constexpr (sizeof(uintptr_t) >= 8) value |= static_cast<uintptr_t>(generation) << 36;
    return reinterpret_cast<HGLOBAL>(value);
}

size_t indexOf(HGLOBAL handle) { return ((reinterpret_cast<uintptr_t>(handle) >> 4) & 0xFFFFFFFu) - 1; }

// The slot a handle names, or null when the handle is not a live block; *state gets the
// slot's state word as it was checked.
Slot *findSlot(HGLOBAL handle, uint64_t *state = nullptr) {
    if ((reinterpret_cast<uintptr_t>(handle) & 0xF) != 0x6) return nullptr;
    const size_t index = indexOf(handle);
    if (index >= slotsMade.load(std::memory_order_acquire)) return nullptr;
    Slot *slot = slotAt(index);
    const uint64_t now = slot->state.load(std::memory_order_acquire);
    if (!(now & kLiveBit) || handleFor(index, now >> 1) != handle) return nullptr;
    if (state != nullptr) *state = now;
    return slot;
}

// A slot index for a new block, or SIZE_MAX when the table is full. Caller holds the mutex.
size_t takeSlot() {
    if (!freeSlots.empty()) {
        const size_t index = freeSlots.back();
        freeSlots.pop_back();
        return index;
    }
    const size_t index = slotsMade.load(std::memory_order_relaxed);
    if (index >= kMaxSlots) return SIZE_MAX;
    if (slotTable == nullptr) {
        // The table comes straight from the system, aligned to its pages and so to the
        // slots' lines, as zero pages touched only as slots are made.
        void *table = mmap(nullptr, kMaxSlots * sizeof(Slot), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (table == MAP_FAILED) return SIZE_MAX;
        slotTable = static_cast<Slot *>(table);
    }
    new (&slotTable[index]) Slot;
    slotsMade.store(index + 1, std::memory_order_release);
    return index;
}

// A new block and its address: what GlobalAlloc makes, with the address a lock would give.
HGLOBAL allocateBlock(UINT flags, SIZE_T bytes, void **address) {
    *address = nullptr;
    if (hostCallFails(HOST_CALL_GLOBAL_ALLOC) || bytes > kLargestBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    unsigned char *data = nullptr;
    if (bytes > 0) {
        const bool zeroed = (flags & GMEM_ZEROINIT) != 0;
        const bool fromCalloc = zeroed && bytes >= kZeroedByCalloc;
        data = static_cast<unsigned char *>(fromCalloc ? calloc(1, bytes) : malloc(bytes));
        if (data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The compiler would turn malloc and a fill of zeros back into calloc: it is not
        // shown that the bytes came from malloc.
        __asm__("" : "+r"(data));
        if (zeroed && !fromCalloc) memset(data, 0, bytes);
#ifndef NDEBUG
        if (!zeroed) memset(data, kFreshByte, bytes);
#endif
    }
    size_t index;
    if (slotCache.count > 0) {
        index = slotCache.slots[--slotCache.count];
    } else {
        std::lock_guard lock(allocationMutex);
        index = takeSlot();
    }
    if (index == SIZE_MAX) {
        free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Slot &slot = *slotAt(index);
    slot.data = data;
    slot.bytes = bytes;
    slot.locks.store(0, std::memory_order_relaxed);
    const uint64_t generation = slot.state.load(std::memory_order_relaxed) >> 1;
    slot.state.store((generation << 1) | kLiveBit, std::memory_order_release);
    *address = data;
    return handleFor(index, generation);
}

}  // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    void *address;
    return allocateBlock(flags, bytes, &address);
}

extern "C" HGLOBAL hostGlobalAllocForFilling(UINT flags, SIZE_T bytes, void **address) {
    return allocateBlock(flags, bytes, address);
}

extern "C" void *hostGlobalView(HGLOBAL block, SIZE_T *bytes) {
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        *bytes = 0;
        return nullptr;
    }
    *bytes = slot->bytes;
    return slot->data;
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL block) {
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (slot->data == nullptr) return nullptr;  // a block of no bytes has nothing to lock
    // A saturated count stays as it is; a lock that another lock saturated meanwhile is
    // taken back.
    if (slot->locks.load(std::memory_order_relaxed) < kMostLocks &&
        slot->locks.fetch_add(1, std::memory_order_acq_rel) >= kMostLocks) {
        slot->locks.fetch_sub(1, std::memory_order_relaxed);
    }
    return slot->data;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL block) {
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An unlock of an unlocked block changes nothing; one that another unlock beat to the
    // last lock gives its subtraction back.
    int locks = slot->locks.load(std::memory_order_relaxed);
    if (locks > 0) {
        locks = slot->locks.fetch_sub(1, std::memory_order_acq_rel);
        if (locks <= 0) slot->locks.fetch_add(1, std::memory_order_relaxed);
    }
    if (locks <= 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (locks == 1) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    return TRUE;
}

// Like Windows, frees a block even while it is locked. Returns null on success.
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    if (block == nullptr) return nullptr;
    uint64_t state = 0;
    Slot *slot = findSlot(block, &state);
    // Only one free of a handle wins: the one that turns its very state word dead.
    if (slot == nullptr || !slot->state.compare_exchange_strong(state, ((state >> 1) + 1) << 1,
                                                                std::memory_order_acq_rel)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    unsigned char *data = slot->data;
    slot->data = nullptr;
    slot->bytes = 0;
    slot->locks.store(0, std::memory_order_relaxed);
    const size_t index = indexOf(block);
    if (slotCache.count < ThreadSlotCache::kSize) {
        slotCache.slots[slotCache.count++] = index;
    } else {
        std::lock_guard lock(allocationMutex);
        freeSlots.push_back(index);
    }
    free(data);
    return nullptr;
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL block) {
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return slot->bytes;
}

extern "C" UINT WINAPI GlobalFlags(HGLOBAL block) {
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    const int locks = slot->locks.load(std::memory_order_relaxed);
    UINT flags = static_cast<UINT>(locks < 0 ? 0 : locks > kMostLocks ? kMostLocks : locks);
    if (slot->data == nullptr) flags |= GMEM_DISCARDED;
    return flags;
}

// Counted by a walk over the slots, so that allocating and freeing keep no count.
extern "C" SIZE_T hostGlobalBlockCount(void) {
    SIZE_T live = 0;
    const size_t made = slotsMade.load(std::memory_order_acquire);
    for (size_t index = 0; index < made; ++index)
        live += (slotAt(index)->state.load(std::memory_order_acquire) & kLiveBit) != 0;
    return live;
}

extern "C" SIZE_T hostGlobalLockedBlockCount(void) {
    SIZE_T locked = 0;
    const size_t made = slotsMade.load(std::memory_order_acquire);
    for (size_t index = 0; index < made; ++index) {
        const Slot *slot = slotAt(index);
        locked += (slot->state.load(std::memory_order_acquire) & kLiveBit) &&
                  slot->locks.load(std::memory_order_relaxed) > 0;
    }
    return locked;
}
