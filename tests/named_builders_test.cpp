// The builders of records of any named space, and the Cryptic CIEXYZ and CIELAB records:
// every form with its defaults, the calls they refuse, the white's tolerance and running out
// of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "colorimetry/named_builders.h"
#include "support/builder_cases.h"
#include "support/colorimetry_support.h"
#include "support/test_support.h"

namespace {

using huereg_test::BlockCheckedTest;
using huereg_test::BuildFunction;
using huereg_test::FailureCase;
using huereg_test::FormCase;
using huereg_test::kDefaultMatrix;
using huereg_test::kDefaultWhite;
using huereg_test::kNaN;
using huereg_test::kZero;
using huereg_test::luminanceMatrix;
using huereg_test::Matrix;
using huereg_test::Sizes3;
using huereg_test::Triple;

// A row sets the arguments of one call beside the record it must give. CSD_OK stands in the three
// rows that give a black point, a matrixLMN and either a white or none, the matrix then supplying
// it. The other rows expect CSD_DEFAULTED, the Cryptic CIELAB row with both points among them,
// because its call takes no matrix and that part is filled in.
std::vector<FormCase> formCases() {
    // Both points are captured by copy in the lambdas that use them, because the rows are returned
    // and run after these arrays are gone. A Y of 0.5 instead of 1 shows that a given white is
    // stored as it is and not scaled.
    const double white[3] = {0.9642, 0.5, 0.8249};
    const double black[3] = {0.01, 0.02, 0.03};
    // Static, so that the lambdas can name these arrays without capturing them and the addresses
    // stay good after the return. An array added here without static has to be captured by copy.
    static const Matrix someLMN = {0.4, 0.2, 0.0, 0.4, 0.7, 0.1, 0.15, 0.1, 0.75};
    static const Matrix someABC = {2, 0, 0, 0, 3, 0, 0, 0, 4};
    // The first three sizes belong to LMN and the last three to ABC, so this asks for one table of
    // 4 samples in the last ABC place.
    static const int32_t abcOnly[6] = {0, 0, 0, 0, 0, 4};
    static const int32_t brokenFirst[6] = {-1, 0, 0, 0, 0, 0};
    // Negative sizes take no samples from the array: 2 for LMN and 1 for ABC make 3, the length of
    // threeSamples, while -1 and -4 add nothing.
    static const int32_t lmnAndAbc[6] = {2, -1, 0, 1, -4, 0};
    static const double fourSamples[4] = {0.0, 0.25, 0.5, 1.0};
    static const double threeSamples[3] = {0.5, 0.75, 0.125};
    // The matrix expected where a white is given without a matrix: the white's X, Y and Z on the
    // diagonal, so that the columns add up to the white again.
    const Matrix whiteDiagonal = {0.9642, 0, 0, 0, 0.5, 0, 0, 0, 0.8249};
    const Matrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The column sums of someLMN: 0.4 + 0.4 + 0.15 = 0.95, 0.2 + 0.7 + 0.1 = 1.0 and 0.0 + 0.1 +
    // 0.75 = 0.85. They are added in floating point, so the row that uses them allows a difference
    // of 1e-15.
    const Triple someLMNWhite = {0.95, 1.0, 0.85};

    return {
        {.name = "by name, nothing but the name",
         .build = [](HGLOBAL *record) {
             // Without tables or a matrixABC the kind is OneStage, and the 232 bytes expected are
             // the size of a record that holds no samples.
             return buildCSDBySpaceName(record, "CIELAB", nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
         },
         .make = [] {
             return mkCSDBySpaceName("CIELAB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_CIELAB,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix,
         .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "by name, a text that is no name",
         .build = [](HGLOBAL *record) {
             // Names are matched with their case, so "cielab" is not "CIELAB". An unknown name is
             // no error: the record is built with the space CSD_SPACE_UNKNOWN.
             return buildCSDBySpaceName(record, "cielab", nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_UNKNOWN,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix,
         .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "by name, no name",
         .build = [](HGLOBAL *record) {
             return buildCSDBySpaceName(record, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_UNKNOWN,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix,
         .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "by name, a kind's name",
         .build = [](HGLOBAL *record) {
             // The name of a kind is found too, and its number lands in the space field. The
             // record's kind does not come from the name but from whether ABC data is given.
             return buildCSDBySpaceName(record, "OneStage", nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_ONESTAGE, .space = CSD_KIND_ONESTAGE,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix,
         .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "by name, a white with Y 0.5 and no matrices",
         .build = [white](HGLOBAL *record) {
             return buildCSDBySpaceName(record, "RGB", white, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = Triple{0.9642, 0.5, 0.8249}, .black = kZero, .matrix = whiteDiagonal,
         .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "by name, everything of a OneStage record given",
         .build = [white, black](HGLOBAL *record) {
             // The columns of someLMN add up to 0.95, 1.0 and 0.85, which is not the white given
             // here. Both are expected back unchanged, so a given matrix is not measured against a
             // given white.
             return buildCSDBySpaceName(record, "RGB", white, black, someLMN.data(), nullptr, nullptr,
                                        nullptr);
         },
         .result = CSD_OK, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = Triple{0.9642, 0.5, 0.8249}, .black = Triple{0.01, 0.02, 0.03}, .matrix = someLMN,
         .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "by name, white from matrixLMN",
         .build = [black](HGLOBAL *record) {
             // The result is CSD_OK although the white is null: a white worked out from the given
             // matrix does not count as a default.
             return buildCSDBySpaceName(record, "RGB", nullptr, black, someLMN.data(), nullptr,
                                        nullptr, nullptr);
         },
         .result = CSD_OK, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = someLMNWhite, .black = Triple{0.01, 0.02, 0.03}, .matrix = someLMN,
         .tolerance = 1e-15, .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0},
         .bytes = 232},
        {.name = "by name, an ABC table makes it TwoStage",
         .build = [](HGLOBAL *record) {
             // Four samples of 8 bytes follow the fixed part: 232 + 32 = 264. The matrixABC left
             // out becomes the identity.
             return buildCSDBySpaceName(record, "CIEXYZ", nullptr, nullptr, nullptr, nullptr, abcOnly,
                                        fourSamples);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_TWOSTAGE, .space = CSD_SPACE_CIEXYZ,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix, .matrixABC = identity,
         .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 4}, .samples = {0.0, 0.25, 0.5, 1.0},
         .bytes = 264},
        {.name = "by name, a given matrixABC makes it TwoStage without tables",
         .build = [white, black](HGLOBAL *record) {
             // A matrixABC alone is enough for TwoStage, and as it lies in the fixed part the
             // record stays at 232 bytes.
             return buildCSDBySpaceName(record, "RGB", white, black, someLMN.data(), someABC.data(),
                                        nullptr, nullptr);
         },
         .result = CSD_OK, .kind = CSD_KIND_TWOSTAGE, .space = CSD_SPACE_RGB,
         .white = Triple{0.9642, 0.5, 0.8249}, .black = Triple{0.01, 0.02, 0.03}, .matrix = someLMN,
         .matrixABC = someABC, .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0},
         .bytes = 232},
        {.name = "by name, tables of both stages",
         .build = [](HGLOBAL *record) {
             // The size follows from the positive counts alone, 232 + 3 * 8 = 256, yet -1 and -4
             // must come back in the sizes as they were given.
             return buildCSDBySpaceName(record, "RGB", nullptr, nullptr, nullptr, nullptr, lmnAndAbc,
                                        threeSamples);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_TWOSTAGE, .space = CSD_SPACE_RGB,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix, .matrixABC = identity,
         .lmnSizes = Sizes3{2, -1, 0}, .abcSizes = Sizes3{1, -4, 0}, .samples = {0.5, 0.75, 0.125},
         .bytes = 256},
        {.name = "by name, sizes stored unchecked",
         .build = [](HGLOBAL *record) {
             // A size of -1 asks for no samples, so the null sample pointer is accepted here. An
             // LMN size does not make the record TwoStage either.
             return buildCSDBySpaceName(record, "RGB", nullptr, nullptr, nullptr, nullptr, brokenFirst,
                                        nullptr);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix,
         .lmnSizes = Sizes3{-1, 0, 0}, .abcSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "Cryptic CIEXYZ, no points",
         .build = [](HGLOBAL *record) { return buildCrypticCIEXYZ(record, nullptr, nullptr); },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_CRYPTIC, .space = CSD_SPACE_CIEXYZ,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix,
         .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "Cryptic CIELAB, both points",
         .build = [white, black](HGLOBAL *record) { return buildCrypticCIELAB(record, white, black); },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_CRYPTIC, .space = CSD_SPACE_CIELAB,
         .white = Triple{0.9642, 0.5, 0.8249}, .black = Triple{0.01, 0.02, 0.03},
         .matrix = whiteDiagonal, .lmnSizes = Sizes3{0, 0, 0}, .abcSizes = Sizes3{0, 0, 0},
         .bytes = 232},
    };
}

class NamedBuilders : public BlockCheckedTest {};

TEST_F(NamedBuilders, BuildEveryFormWithItsDefaults) { huereg_test::expectForms(formCases()); }

// A row holds the call that fills a record place, the mk call of the same arguments where one is
// tried (otherwise null), and the error expected.
std::vector<FailureCase> failureCases() {
    static const int32_t abcOnly[6] = {0, 0, 0, 0, 0, 4};
    // A comparison with NaN is false, so a test for "too far from 1" would let this white through;
    // the builder has to refuse what is not within the tolerance. Static for the same reason as
    // the arrays of formCases.
    static const Matrix nanWhite = luminanceMatrix(kNaN);
    return {
        {"by name, ABC table without samples",
         [](HGLOBAL *record) {
             // The sizes ask for 4 samples and there is nowhere to copy them from. A null sample
             // pointer is refused just because a size is positive.
             return buildCSDBySpaceName(record, "RGB", nullptr, nullptr, nullptr, nullptr, abcOnly, nullptr);
         },
         [] { return mkCSDBySpaceName("RGB", nullptr, nullptr, nullptr, nullptr, abcOnly, nullptr); },
         CSD_ERR_VALUE},
        {"by name, white from a matrix whose Y is not a number",
         [](HGLOBAL *record) {
             return buildCSDBySpaceName(record, "RGB", nullptr, nullptr, nanWhite.data(), nullptr, nullptr,
                                        nullptr);
         },
         nullptr, CSD_ERR_VALUE},
        {"by name, null record place",
         [](HGLOBAL *) {
             // The place handed in is ignored and null passed instead, with arguments that would
             // otherwise build a record, so that the missing place is the one cause of the error.
             return buildCSDBySpaceName(nullptr, "RGB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         nullptr, CSD_ERR_HANDLE},
        {"Cryptic CIEXYZ, null record place",
         [](HGLOBAL *) { return buildCrypticCIEXYZ(nullptr, nullptr, nullptr); }, nullptr, CSD_ERR_HANDLE},
        {"Cryptic CIELAB, null record place",
         [](HGLOBAL *) { return buildCrypticCIELAB(nullptr, nullptr, nullptr); }, nullptr, CSD_ERR_HANDLE},
    };
}

TEST_F(NamedBuilders, RefuseWhatGivesNoRecordAndLeaveNothingBehind) {
    huereg_test::expectFailures(failureCases());
}

// Given no white but a matrix with a black point, the white comes from the matrix.
TEST_F(NamedBuilders, TakeAWhiteFromAMatrixOnlyWithinTheTolerance) {
    // The matrix comes from the helper and has to be passed on unchanged, with the white left
    // null; a white given here would be taken instead and the tolerance not tried.
    huereg_test::expectWhiteFromMatrixWithinTolerance([](HGLOBAL *record, const double *matrix) {
        return buildCSDBySpaceName(record, "RGB", nullptr, kZero.data(), matrix, nullptr, nullptr,
                                   nullptr);
    });
}

#ifndef _WIN32
TEST_F(NamedBuilders, GiveAllocWhenNoBlockIsToBeHad) {
    // All optional arguments are left out, so no check of a value can fail first and hide the
    // failed allocation.
    const BuildFunction builds[] = {
        [](HGLOBAL *record) {
            return buildCSDBySpaceName(record, "RGB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        },
        [](HGLOBAL *record) { return buildCrypticCIEXYZ(record, nullptr, nullptr); },
        [](HGLOBAL *record) { return buildCrypticCIELAB(record, nullptr, nullptr); },
    };
    huereg_test::expectAllocWhenNoBlockIsToBeHad(builds);
}
#endif

// Sizes whose samples no block could hold are refused like a failed allocation, before any
// copy; on a 32-bit build the block size would otherwise wrap round to a small block.
TEST_F(NamedBuilders, GiveAllocForMoreSamplesThanABlockHolds) {
#ifdef _WIN64
    GTEST_SKIP() << "a 64-bit Windows process may be given a block of 2^31 samples: whether it is "
                    "depends on the machine's memory, not on the library";
#endif
    // Three tables of 2^31 - 1 samples need 12 * 2^32 - 24 bytes. In 32 bits that wraps to 2^32 -
    // 24, and with the 232 bytes of the fixed part to a block of just 208.
    const int32_t allHuge[6] = {INT32_MAX, 0, 0, INT32_MAX, INT32_MAX, 0};
    // One sample is enough because the refusal must come before any copying. The pointer may not
    // be null, or the call would fail with CSD_ERR_VALUE instead.
    const double sample = 0.0;
    HGLOBAL record = nullptr;
    EXPECT_EQ(buildCSDBySpaceName(&record, "RGB", nullptr, nullptr, nullptr, nullptr, allHuge, &sample),
              CSD_ERR_ALLOC);
    // The place must not hold a handle after the refusal, or a caller could go on to lock or free
    // a block that does not exist.
    EXPECT_EQ(record, nullptr);
}

}  // namespace
