// What every operation making or reading a block needs: a new movable block for its maker to
// fill, and a caller's block reached for the length of one call.
//
// On Windows a movable block is reached only through a lock. On the host a block never moves,
// so the library's own calls reach it without counting one: a lock taken and given back within
// one call is seen by nobody, and the locked instruction it costs is most of the time of a
// small build or read. Debug builds of the host (NDEBUG not defined) count one all the same,
// from the reaching to its end, so that the lock-count checks of the host's suites catch a
// filling never finished or a view never ended, as they do under Windows.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

#if !defined(_WIN32) && !defined(NDEBUG)
#define HUEREG_COUNT_HOST_REACHES 1
#else
#define HUEREG_COUNT_HOST_REACHES 0
#endif

namespace huereg {

// A new movable block of `bytes` for its maker to fill before the handle goes to anyone else:
// its address, with its handle in *block. Null, and null in *block with nothing left
// allocated, when the size does not fit the address space, there is no memory or the block
// cannot be reached. The maker ends with finishFilling(*block).
inline void *allocateForFilling(uint64_t bytes, HGLOBAL *block, UINT extraFlags = 0) {
    *block = nullptr;
    if (bytes > SIZE_MAX) return nullptr;
#ifdef _WIN32
    HGLOBAL made = GlobalAlloc(GMEM_MOVEABLE | extraFlags, static_cast<SIZE_T>(bytes));
    if (made == nullptr) return nullptr;
    void *data = GlobalLock(made);
    if (data == nullptr) {
        GlobalFree(made);
        return nullptr;
    }
#else
    void *data = nullptr;
    HGLOBAL made =
        hostGlobalAllocForFilling(GMEM_MOVEABLE | extraFlags, static_cast<SIZE_T>(bytes), &data);
    if (made == nullptr) return nullptr;
    if (data == nullptr) {  // a block of no bytes: nothing to fill, as a lock would find
        GlobalFree(made);
        return nullptr;
    }
#if HUEREG_COUNT_HOST_REACHES
    hostGlobalCountLock(made);
#endif
#endif
    *block = made;
    return data;
}

// Ends the filling of a block from allocateForFilling; its address is not used again.
inline void finishFilling(HGLOBAL block) {
#ifdef _WIN32
    GlobalUnlock(block);
#elif HUEREG_COUNT_HOST_REACHES
    hostGlobalCountUnlock(block);
#else
    (void)block;
#endif
}

// A caller's block, reached for the length of one call: its address (null for a handle that
// is not a block's, or a block of no bytes) and its size.
class BlockView {
  public:
    explicit BlockView(HGLOBAL block) : block_(block) {
#ifdef _WIN32
        data_ = GlobalLock(block);
        if (data_ != nullptr) bytes_ = GlobalSize(block);
#else
        data_ = hostGlobalView(block, &bytes_);
#if HUEREG_COUNT_HOST_REACHES
        if (data_ != nullptr) hostGlobalCountLock(block);
#endif
#endif
    }
    // Leaves the last error as the caller set it: the unlock of a block's last lock sets it to
    // success.
    ~BlockView() {
#ifdef _WIN32
        if (data_ == nullptr) return;
        const DWORD error = GetLastError();
        GlobalUnlock(block_);
        SetLastError(error);
#elif HUEREG_COUNT_HOST_REACHES
        if (data_ != nullptr) hostGlobalCountUnlock(block_);
#endif
    }
    BlockView(const BlockView &) = delete;
    BlockView &operator=(const BlockView &) = delete;

    void *data() const {
        return data_;
    }
    SIZE_T size() const {
        return bytes_;
    }

  private:
    [[maybe_unused]] HGLOBAL block_;  // unlocked at the end on Windows and in host debug builds
    void *data_ = nullptr;
    SIZE_T bytes_ = 0;
};

}  // namespace huereg
