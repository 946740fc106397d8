/*
 * Builds a known record and runs a render function over it, turning the text block it returns into
 * a plain Rendered value. renderRecord makes the record's block and passes it to renderBlock, and
 * each of the two frees the block it obtained, so callers own no handles.
 */
#include "support/render_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_support.h"

namespace huereg_test {

CSDRecord srgbD65Record(int32_t kind, int32_t space) {
    CSDRecord record = sentinelRecord();
    record.kind = kind;
    record.space = space;
    const double white[3] = {0.95047, 1.0, 1.08883};
    const double matrix[9] = {0.4124564, 0.2126729, 0.0193339, 0.3575761, 0.7151522,
                              0.1191920, 0.1804378, 0.0721750, 0.9503041};
    std::memcpy(record.whitePoint, white, sizeof white);
    for (double &v : record.blackPoint) v = 0.0;
    std::memcpy(record.matrixLMN, matrix, sizeof matrix);
    return record;
}

// The matrix above rounded to six decimals, in the same order: 0.0193339 becomes 0.019334. Change
// the two together.
const char kSrgbD65PointsAndMatrix[] =
    "0.950470 1.000000 1.088830\n"
    "0.000000 0.000000 0.000000\n"
    "0.412456 0.212673 0.019334\n"
    "0.357576 0.715152 0.119192\n"
    "0.180438 0.072175 0.950304\n";

Rendered renderBlock(RenderFunction render, HGLOBAL record) {
    Rendered result;
    HGLOBAL text = render(record);
    // Checked before the null test, so a render that fails must unlock the record as well.
    EXPECT_EQ(lockCount(record), 0u) << "the record was left locked";
    if (text == nullptr) return result;
    EXPECT_EQ(lockCount(text), 0u) << "the text was left locked";
    result.ok = true;
    result.text = blockText(text);
    // The size and the text are both taken before GlobalFree, after which the handle is no longer
    // valid.
    result.blockSize = GlobalSize(text);
    GlobalFree(text);
    return result;
}

Rendered renderRecord(RenderFunction render, const CSDRecord &record,
                      const std::vector<double> &samples) {
    HGLOBAL block = makeRecordBlock(record, samples);
    Rendered result = renderBlock(render, block);
    GlobalFree(block);
    return result;
}

}  // namespace huereg_test
