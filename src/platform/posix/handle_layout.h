// Inside the host layer: how a global memory handle names a slot of the table and the
// slot's generation, for handles of 64 and of 32 bits.
//
// A handle is a word: a tag in its low four bits (so that no pointer, small number or null
// is taken for one), the slot's index above it, and the slot's generation (how many blocks
// the slot held before this one) in every bit left. A freed handle names its slot with an
// older generation, and is refused.
//
// With 64 bits the generation has 40 bits, and a slot whose generation would pass them is
// retired: it never holds a block again, so a stale handle is never taken for a live one (a
// million slots of 2^40 blocks each outlast any process).
//
// With 32 bits no such room exists: after 2^28 handles, some handle's bits come back. The
// table has 65,536 slots and the generation 12 bits, which wrap, and slots are taken in
// turn round the table rather than the last freed first: a slot holds a block again only
// after every other free slot has held one, so that a stale handle names a live block only
// after its slot has come round 4,096 times, at least 4,096 × (65,536 − live blocks)
// allocations later (2^28, some 270 million, with few blocks live).
#pragma once

#include <stdint.h>

struct HandleLayout {
    unsigned wordBits;
    unsigned indexBits;
    unsigned generationBits;  // the rest of the word, above the tag and the index
    bool retiresSlots;        // true: a slot whose generation would wrap is never used again

    static constexpr unsigned kTagBits = 4;
    static constexpr uint64_t kTag = 0x6;

    constexpr uint64_t slots() const { return uint64_t{1} << indexBits; }
    constexpr uint64_t generationMask() const {
        return generationBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << generationBits) - 1;
    }
    // The generation a handle cannot carry: a retiring slot reaching it is never used again.
    constexpr uint64_t firstGenerationBeyond() const { return generationMask() + 1; }
    // A slot that has just been freed into `generation` holds no block again.
    constexpr bool retires(uint64_t generation) const {
        return retiresSlots && generation >= firstGenerationBeyond();
    }

    // The handle of slot `index` in `generation` (taken modulo the generation bits).
    constexpr uint64_t handleFor(uint64_t index, uint64_t generation) const {
        return kTag | index << kTagBits | (generation & generationMask()) << (kTagBits + indexBits);
    }
    constexpr bool isHandle(uint64_t word) const {
        return (word & ((uint64_t{1} << kTagBits) - 1)) == kTag &&
               (wordBits >= 64 || word >> wordBits == 0);
    }
    constexpr uint64_t indexOf(uint64_t handle) const { return handle >> kTagBits & (slots() - 1); }
};

constexpr HandleLayout handleLayoutFor(unsigned wordBits, unsigned generationBits) {
    return {wordBits, wordBits - HandleLayout::kTagBits - generationBits, generationBits,
            wordBits >= 64};
}

inline constexpr HandleLayout kHandleLayout64 = handleLayoutFor(64, 40);
inline constexpr HandleLayout kHandleLayout32 = handleLayoutFor(32, 12);

static_assert(kHandleLayout64.indexBits == 20 && kHandleLayout32.indexBits == 16);
