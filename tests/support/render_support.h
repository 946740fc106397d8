// What the writer and the dictionary suites share: the sRGB record with a D65 white, its
// text, and rendering a record into a text while checking that no block is left locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "huereg.h"
#include "platform/win32api.h"

namespace huereg_test {

// D65-like white, zero black, an sRGB-like matrix; every other byte the sentinel.
CSDRecord srgbD65Record(int32_t kind, int32_t space);

// That record's white point, black point and matrix as the body text writes them.
extern const char kSrgbD65PointsAndMatrix[];

struct Rendered {
    bool ok = false;
    std::string text;
    std::size_t blockSize = 0;
};

using RenderFunction = HGLOBAL (*)(HGLOBAL);

// Renders the block with `render` and frees the text; checks that the record and the text
// are left unlocked.
Rendered renderBlock(RenderFunction render, HGLOBAL record);

// The same for a record and its samples in a new block of 224 + 8 * n bytes.
Rendered renderRecord(RenderFunction render, const CSDRecord &record,
                      const std::vector<double> &samples = {});

}  // namespace huereg_test
