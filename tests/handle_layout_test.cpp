// Global memory handles: the layout of both word sizes, and what a build of the host's global
// memory does when generations run out. This program compiles the global memory calls itself
// with a layout of its own (HUEREG_TEST_GENERATION_BITS: a 64-bit layout whose generations
// run out after a few blocks; HUEREG_TEST_32_BIT_HANDLES: the 32-bit layout, whose slots are
// taken in turn), so that a million-fold loop is not needed.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/posix/handle_layout.h"
#include "platform/posix/win32_posix.h"

namespace {

struct LayoutCase {
    const char *name;
    HandleLayout layout;
    unsigned indexBits;
    unsigned generationBits;
};

const LayoutCase kLayouts[] = {
    {"64-bit", kHandleLayout64, 20, 40},
    {"32-bit", kHandleLayout32, 16, 12},
};

TEST(HandleLayout, EveryIndexAndGenerationOfAWordSizeHasAHandleOfItsOwn) {
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.name);
        const HandleLayout &layout = c.layout;
        EXPECT_EQ(layout.indexBits, c.indexBits);
        EXPECT_EQ(layout.generationBits, c.generationBits);
        const uint64_t lastIndex = layout.slots() - 1;
        const uint64_t lastGeneration = layout.generationMask();
        std::set<uint64_t> handles;
        for (uint64_t index : {uint64_t{0}, uint64_t{1}, lastIndex}) {
            for (uint64_t generation : {uint64_t{0}, uint64_t{1}, lastGeneration / 2, lastGeneration}) {
                const uint64_t handle = layout.handleFor(index, generation);
                EXPECT_TRUE(layout.isHandle(handle));
                EXPECT_EQ(layout.indexOf(handle), index);
                EXPECT_NE(handle, 0u);
                handles.insert(handle);
            }
        }
        EXPECT_EQ(handles.size(), 12u) << "no two share a handle";
        // The generation wraps only past the bits the handle has.
        EXPECT_EQ(layout.handleFor(lastIndex, lastGeneration + 1), layout.handleFor(lastIndex, 0));
        // Pointers, small numbers and words wider than the handle are no handles.
        EXPECT_FALSE(layout.isHandle(0));
        EXPECT_FALSE(layout.isHandle(0x1000));
        EXPECT_FALSE(layout.isHandle(7));
        if (layout.wordBits < 64) {
            EXPECT_FALSE(layout.isHandle(uint64_t{1} << layout.wordBits | 0x6));
        }
    }
}

TEST(HandleLayout, OnlyTheWideLayoutRetiresASlotBeforeItsGenerationWraps) {
    EXPECT_FALSE(kHandleLayout64.retires(kHandleLayout64.generationMask()));
    EXPECT_TRUE(kHandleLayout64.retires(kHandleLayout64.generationMask() + 1));
    EXPECT_EQ(kHandleLayout64.firstGenerationBeyond(), uint64_t{1} << 40);
    EXPECT_FALSE(kHandleLayout32.retires(kHandleLayout32.generationMask() + 1));
}

#ifdef HUEREG_TEST_GENERATION_BITS
constexpr int kGenerations = 1 << HUEREG_TEST_GENERATION_BITS;

// One thread's block freed and allocated again takes the same slot each time, until the
// slot has had every generation its handles can carry: it is then retired, and no handle
// of it is ever taken for a live block again.
TEST(FewGenerations, ASlotWhoseGenerationWouldWrapIsRetired) {
    std::vector<HGLOBAL> freed;
    std::set<HGLOBAL> seen;
    for (int k = 0; k < 4 * kGenerations; ++k) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(seen.insert(block).second) << "block " << k << " has a handle given before";
        for (HGLOBAL old : freed) EXPECT_EQ(GlobalSize(old), 0u) << "a freed handle names block " << k;
        ASSERT_EQ(GlobalFree(block), nullptr);
        freed.push_back(block);
    }
    // The first slot served exactly its generations, then the next one took over.
    const uint64_t firstSlot = kHandleLayout64.indexOf(reinterpret_cast<uintptr_t>(freed[0]));
    int onFirstSlot = 0;
    for (HGLOBAL block : freed)
        onFirstSlot += kHandleLayout64.indexOf(reinterpret_cast<uintptr_t>(block)) == firstSlot;
    EXPECT_EQ(onFirstSlot, kGenerations);
    for (HGLOBAL block : freed) EXPECT_NE(GlobalFree(block), nullptr) << "a freed handle is refused";
}
#endif

#ifdef HUEREG_TEST_32_BIT_HANDLES
// With the 32-bit layout a freed slot comes back only when its turn comes round the table:
// its handle is refused, and no handle repeats, for many more allocations than the slot's
// generations, while the blocks that stay allocated keep theirs.
TEST(HandlesOf32Bits, SlotsAreTakenInTurnRoundTheTable) {
    std::vector<HGLOBAL> kept;
    for (int k = 0; k < 1000; ++k) {
        kept.push_back(GlobalAlloc(GMEM_MOVEABLE, 24));
        ASSERT_NE(kept.back(), nullptr);
    }
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_EQ(GlobalFree(first), nullptr);
    std::set<HGLOBAL> seen{first};
    const int rounds = 3 * static_cast<int>(kHandleLayout32.slots());
    for (int k = 0; k < rounds; ++k) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
        ASSERT_NE(block, nullptr);
        ASSERT_LE(reinterpret_cast<uintptr_t>(block), uintptr_t{0xFFFFFFFF});
        ASSERT_TRUE(seen.insert(block).second) << "allocation " << k << " repeats a handle";
        ASSERT_EQ(GlobalSize(first), 0u);
        ASSERT_EQ(GlobalFree(block), nullptr);
    }
    for (HGLOBAL block : kept) {
        EXPECT_EQ(GlobalSize(block), 24u);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}
#endif

}  // namespace
