// Movable global memory. A handle names a slot of a table (index and generation), never an
// address: a freed or unknown handle is recognised and refused instead of touching memory.
//
// Slots live in one table that is never moved or freed, so every call reads them without a
// lock. A slot's generation and liveness are one atomic word: a free succeeds only for the
// handle's own generation, exactly once. Freed slots go to a small cache of the thread's
// own, and from there to a shared free list threaded through the slots, which is taken and
// given with one exchange each and no lock: no thread can be stopped holding one, not even
// by a fork. A lock or unlock is one atomic add or subtract. With 32-bit handles, whose
// generations wrap, freed slots are not kept but taken again in turn round the table.
//
// Nothing here has a destructor, so that calls work at any moment of a thread's or the
// process's life; a thread's cache goes back to the shared list when the thread ends
// (thread_end.h).
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>

#include "fault_injection_internal.h"
#include "handle_layout.h"
#include "thread_end.h"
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

// The handles of this word size (handle_layout.h). A test build of this file may give them
// fewer generation bits, or the 32-bit layout on a 64-bit host, to reach what a shipped
// build reaches only after billions of allocations.
#if defined(HUEREG_TEST_GENERATION_BITS)
constexpr HandleLayout kLayout{64, 20, HUEREG_TEST_GENERATION_BITS, true};
#elif defined(HUEREG_TEST_32_BIT_HANDLES)
constexpr HandleLayout kLayout = kHandleLayout32;
#else
constexpr HandleLayout kLayout = sizeof(uintptr_t) >= 8 ? kHandleLayout64 : kHandleLayout32;
#endif
static_assert(kLayout.wordBits <= sizeof(uintptr_t) * 8);

// Where generations wrap, slots are taken in turn round the table; elsewhere a freed slot
// is taken again first, from the thread's cache, and retired when its generation would wrap.
constexpr bool kSlotsInTurn = !kLayout.retiresSlots;

// The table is reserved whole at the first allocation and backed by memory only as slots
// are made: a slot's address is the base plus its index, with no lookup in between.
// 2^20 slots (a million blocks at once) on 64-bit hosts, 2^16 on 32-bit ones.
constexpr size_t kMaxSlots = static_cast<size_t>(kLayout.slots());

// The slot's state word: its generation times four, plus one while it holds a block, plus
// two while it is between owners (being freed, taken in turn, or retired for good).
constexpr uint64_t kLiveBit = 1;
constexpr uint64_t kTakenBit = 2;
constexpr unsigned kGenerationShift = 2;

// A slot has a cache line of its own: threads that each keep allocating and freeing their own
// blocks never write a line that another thread's slot shares.
//
// The table's memory comes zeroed from the system, which is a fresh slot: no slot is ever
// constructed over one that another thread may be reading.
struct alignas(64) Slot {
    std::atomic<uint64_t> state{0};
    // The lock count. For the moment between an add and its undo, it may stand above
    // kMostLocks (a lock past saturation) or below zero (an unlock that found none).
    std::atomic<int> locks{0};
    unsigned char *data = nullptr;  // set before the slot is published live
    SIZE_T bytes = 0;
    std::atomic<uint32_t> nextFree{0};  // on the shared free list: the next slot's index + 1
};

std::atomic<Slot *> slotTable{nullptr};  // mapped at the first allocation, never moved
std::atomic<size_t> slotsMade{0};        // slots ever taken; indexes below it are valid

Slot *slotAt(size_t index) {
    return &slotTable.load(std::memory_order_acquire)[index];
}

constexpr size_t kNoSlot = SIZE_MAX;

// The shared free list: its top slot's index + 1 (0: empty) in the low half, and in the
// high half a count of the pushes, so that a pop whose top was taken and given back since
// it looked fails its exchange instead of taking a stale next slot.
std::atomic<uint64_t> freeTop{0};

uint32_t topIndexOf(uint64_t top) {
    return static_cast<uint32_t>(top);
}

// Puts the chain first ... last, linked by nextFree, on the shared free list.
void pushFree(size_t first, size_t last) {
    Slot *end = slotAt(last);
    uint64_t top = freeTop.load(std::memory_order_relaxed);
    uint64_t pushed;
    do {
        end->nextFree.store(topIndexOf(top), std::memory_order_relaxed);
        pushed = ((top >> 32) + 1) << 32 | (first + 1);
    } while (!freeTop.compare_exchange_weak(top, pushed, std::memory_order_release,
                                            std::memory_order_relaxed));
}

size_t popFree() {
    uint64_t top = freeTop.load(std::memory_order_acquire);
    while (topIndexOf(top) != 0) {
        const size_t index = topIndexOf(top) - 1;
        const uint64_t next =
            (top & ~uint64_t{0xFFFFFFFF}) | slotAt(index)->nextFree.load(std::memory_order_relaxed);
        if (freeTop.compare_exchange_weak(top, next, std::memory_order_acquire,
                                          std::memory_order_acquire))
            return index;
    }
    return kNoSlot;
}

// False when the table cannot be mapped.
bool tableMapped() {
    if (slotTable.load(std::memory_order_acquire) == nullptr) {
        // The table comes straight from the system, aligned to its pages and so to the
        // slots' lines, as zero pages touched only as slots are made. Of two threads that
        // map it at once, one gives its mapping back.
        void *table = mmap(nullptr, kMaxSlots * sizeof(Slot), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (table == MAP_FAILED) return false;
        Slot *none = nullptr;
        if (!slotTable.compare_exchange_strong(none, static_cast<Slot *>(table),
                                               std::memory_order_acq_rel))
            munmap(table, kMaxSlots * sizeof(Slot));
    }
    return true;
}

// A slot that was never used, or kNoSlot when the table is full or cannot be mapped.
size_t makeSlot() {
    if (!tableMapped()) return kNoSlot;
    size_t made = slotsMade.load(std::memory_order_relaxed);
    do {
        if (made >= kMaxSlots) return kNoSlot;
    } while (!slotsMade.compare_exchange_weak(made, made + 1, std::memory_order_release,
                                              std::memory_order_relaxed));
    return made;
}

// Free slots of this thread, taken and given without an exchange. Trivially destructible:
// what is left when the thread ends goes back to the shared list, and the thread's calls
// after that use the shared list only.
struct ThreadSlotCache {
    static constexpr int kSize = 64;
    size_t slots[kSize] = {};
    int count = 0;
    ThreadCache cache = ThreadCache::kUnused;
};
constinit thread_local ThreadSlotCache slotCache;

constinit ThreadEndKey slotCacheEnd;

void giveBackAtThreadEnd(void *) {
    for (int k = 0; k + 1 < slotCache.count; ++k)
        slotAt(slotCache.slots[k])
            ->nextFree.store(static_cast<uint32_t>(slotCache.slots[k + 1] + 1),
                             std::memory_order_relaxed);
    if (slotCache.count > 0) pushFree(slotCache.slots[0], slotCache.slots[slotCache.count - 1]);
    slotCache.count = 0;
    slotCache.cache = ThreadCache::kEnded;
}

void makeSlotCacheEnd() {
    hostMakeThreadEndKey(slotCacheEnd, giveBackAtThreadEnd);
}

HGLOBAL handleFor(size_t index, uint64_t generation) {
    return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(kLayout.handleFor(index, generation)));
}

size_t indexOf(HGLOBAL handle) {
    return static_cast<size_t>(kLayout.indexOf(reinterpret_cast<uintptr_t>(handle)));
}

// The slot a handle names, or null when the handle is not a live block; *state gets the
// slot's state word as it was checked.
Slot *findSlot(HGLOBAL handle, uint64_t *state = nullptr) {
    if (!kLayout.isHandle(reinterpret_cast<uintptr_t>(handle))) return nullptr;
    const size_t index = indexOf(handle);
    if (index >= slotsMade.load(std::memory_order_acquire)) return nullptr;
    Slot *slot = slotAt(index);
    const uint64_t now = slot->state.load(std::memory_order_acquire);
    if (!(now & kLiveBit) || handleFor(index, now >> kGenerationShift) != handle) return nullptr;
    if (state != nullptr) *state = now;
    return slot;
}

// The next free slot round the table, made between owners, or kNoSlot when every slot
// holds a block or the table cannot be mapped.
constinit std::atomic<size_t> nextInTurn{0};  // where the next turn round the table begins

[[maybe_unused]] size_t takeSlotInTurn() {  // called only where slots are taken in turn
    if (!tableMapped()) return kNoSlot;
    for (size_t tried = 0; tried < kMaxSlots; ++tried) {
        const size_t index = nextInTurn.fetch_add(1, std::memory_order_relaxed) & (kMaxSlots - 1);
        size_t made = slotsMade.load(std::memory_order_relaxed);
        while (made <= index &&
               !slotsMade.compare_exchange_weak(made, index + 1, std::memory_order_release,
                                                std::memory_order_relaxed)) {
        }
        Slot *slot = slotAt(index);
        uint64_t state = slot->state.load(std::memory_order_acquire);
        if ((state & (kLiveBit | kTakenBit)) == 0 &&
            slot->state.compare_exchange_strong(state, state | kTakenBit,
                                                std::memory_order_acq_rel))
            return index;
    }
    return kNoSlot;
}

// A slot index for a new block, or kNoSlot when the table is full.
size_t takeSlot() {
    if constexpr (kSlotsInTurn) return takeSlotInTurn();
    if (slotCache.cache == ThreadCache::kInUse && slotCache.count > 0)
        return slotCache.slots[--slotCache.count];
    const size_t index = popFree();
    return index != kNoSlot ? index : makeSlot();
}

// Gives back the slot of a block just freed.
void giveSlot(size_t index) {
    if constexpr (kSlotsInTurn) return;  // its turn comes round
    if (slotCache.cache == ThreadCache::kUnused)
        slotCache.cache = hostEnrolForThreadEnd(slotCacheEnd, makeSlotCacheEnd, &slotCache);
    if (slotCache.cache == ThreadCache::kInUse && slotCache.count < ThreadSlotCache::kSize)
        slotCache.slots[slotCache.count++] = index;
    else
        pushFree(index, index);
}

// Counts a lock on a block's slot. A saturated count stays as it is; a lock that another
// lock saturated meanwhile is taken back.
[[gnu::always_inline]] inline void addLock(Slot &slot) {
    if (slot.locks.load(std::memory_order_relaxed) < kMostLocks &&
        slot.locks.fetch_add(1, std::memory_order_acq_rel) >= kMostLocks) {
        slot.locks.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Gives back a lock on a block's slot: the count there was before, 0 or less when there was
// none. An unlock of an unlocked block changes nothing; one that another unlock beat to the
// last lock gives its subtraction back.
[[gnu::always_inline]] inline int takeLock(Slot &slot) {
    int locks = slot.locks.load(std::memory_order_relaxed);
    if (locks > 0) {
        locks = slot.locks.fetch_sub(1, std::memory_order_acq_rel);
        if (locks <= 0) slot.locks.fetch_add(1, std::memory_order_relaxed);
    }
    return locks;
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
    const size_t index = takeSlot();
    if (index == kNoSlot) {
        free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Slot &slot = *slotAt(index);
    slot.data = data;
    slot.bytes = bytes;
    slot.locks.store(0, std::memory_order_relaxed);
    const uint64_t generation = slot.state.load(std::memory_order_relaxed) >> kGenerationShift;
    slot.state.store(generation << kGenerationShift | kLiveBit, std::memory_order_release);
    *address = data;
    return handleFor(index, generation);
}

}  // namespace

extern "C" HGLOBAL WINAPI hueregGlobalAlloc(UINT flags, SIZE_T bytes) {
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

extern "C" LPVOID WINAPI hueregGlobalLock(HGLOBAL block) {
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (slot->data == nullptr) return nullptr;  // a block of no bytes has nothing to lock
    addLock(*slot);
    return slot->data;
}

extern "C" BOOL WINAPI hueregGlobalUnlock(HGLOBAL block) {
    Slot *slot = findSlot(block);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int locks = takeLock(*slot);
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

extern "C" void hostGlobalCountLock(HGLOBAL block) {
    Slot *slot = findSlot(block);
    if (slot != nullptr && slot->data != nullptr) addLock(*slot);
}

extern "C" void hostGlobalCountUnlock(HGLOBAL block) {
    Slot *slot = findSlot(block);
    if (slot != nullptr) takeLock(*slot);
}

// Like Windows, frees a block even while it is locked. Returns null on success.
extern "C" HGLOBAL WINAPI hueregGlobalFree(HGLOBAL block) {
    if (block == nullptr) return nullptr;
    uint64_t state = 0;
    Slot *slot = findSlot(block, &state);
    // Only one free of a handle wins: the one that turns its very state word to the next
    // generation, between owners.
    const uint64_t generation = (state >> kGenerationShift) + 1;
    if (slot == nullptr ||
        !slot->state.compare_exchange_strong(state, generation << kGenerationShift | kTakenBit,
                                             std::memory_order_acq_rel)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    unsigned char *data = slot->data;
    slot->data = nullptr;
    slot->bytes = 0;
    slot->locks.store(0, std::memory_order_relaxed);
    // A slot whose next generation no handle could carry stays between owners for good.
    if (!kLayout.retires(generation)) {
        slot->state.store(generation << kGenerationShift, std::memory_order_release);
        giveSlot(indexOf(block));
    }
    free(data);
    return nullptr;
}

extern "C" SIZE_T WINAPI hueregGlobalSize(HGLOBAL block) {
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
