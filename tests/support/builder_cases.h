// What the suites of the two builder families (from chromaticities, by space name) share:
// a table row of one form of a builder with every field it sets, a row of a call that must
// fail, and the checks each table and the white's tolerance run.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "colorimetry/csd_builders.h"
#include "huereg.h"
#include "platform/win32api.h"
#include "support/colorimetry_expected.h"
#include "support/colorimetry_support.h"
#include "support/test_support.h"

#ifndef _WIN32
#include "platform/posix/fault_injection.h"
#endif

namespace huereg_test {

using BuildFunction = std::function<int32_t(HGLOBAL *)>;
using MakeFunction = std::function<HGLOBAL()>;

// One form of the builders: how it is called, and every field it sets. A field left out of
// a row is not checked.
struct FormCase {
    std::string name;
    BuildFunction build;
    MakeFunction make = nullptr;  // the handle-returning form of the same call, if any
    int32_t result;
    int32_t kind, space;
    Triple white, black;
    Matrix matrix;
    double tolerance = 0.0;  // for white, black and matrix; 0: exact
    std::optional<Triple> exponents = std::nullopt;
    std::optional<Matrix> matrixABC = std::nullopt;
    std::optional<Sizes3> lmnSizes = std::nullopt, abcSizes = std::nullopt;
    std::vector<double> samples = {};
    std::size_t bytes;
};

inline void expectForm(HGLOBAL block, const FormCase &c) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(lockCount(block), 0u);
    EXPECT_EQ(GlobalSize(block), c.bytes);
    const CSDRecord r = readRecord(block);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.space, c.space);
    expectValues(r.whitePoint, c.white, c.tolerance, "white");
    if (c.white[1] == 1.0) {
        EXPECT_EQ(r.whitePoint[1], 1.0);
    }
    expectValues(r.blackPoint, c.black, c.tolerance, "black");
    expectValues(r.matrixLMN, c.matrix, c.tolerance, "matrixLMN");
    if (c.exponents) expectValues(r.exponents, *c.exponents, 0.0, "exponents");
    if (c.matrixABC) expectValues(r.matrixABC, *c.matrixABC, 0.0, "matrixABC");
    if (c.lmnSizes) {
        EXPECT_EQ(std::to_array(r.lmnTableSizes), *c.lmnSizes);
    }
    if (c.abcSizes) {
        EXPECT_EQ(std::to_array(r.abcTableSizes), *c.abcSizes);
    }
    if (!c.samples.empty()) {
        EXPECT_EQ(readSamples(block, static_cast<int>(c.samples.size())), c.samples);
    }
}

// Builds every row with its result-code form and its handle-returning form and checks both
// records.
inline void expectForms(const std::vector<FormCase> &cases) {
    for (const FormCase &c : cases) {
        HGLOBAL block = nullptr;
        EXPECT_EQ(c.build(&block), c.result) << c.name;
        expectForm(block, c);
        if (block != nullptr) {
            EXPECT_EQ(freeCSD(block), nullptr) << c.name;
        }
        if (c.make) {
            HGLOBAL made = c.make();
            expectForm(made, c);
            if (made != nullptr) GlobalFree(made);
        }
    }
}

// A failing builder leaves the place for the handle as it was and no block behind (the
// fixture checks).
struct FailureCase {
    std::string name;
    BuildFunction build;
    MakeFunction make;
    int32_t result;
};

inline void expectFailures(const std::vector<FailureCase> &cases) {
    HGLOBAL const unwritten = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5A5A));
    for (const FailureCase &c : cases) {
        HGLOBAL record = unwritten;
        EXPECT_EQ(c.build(&record), c.result) << c.name;
        EXPECT_EQ(record, unwritten) << c.name;
        if (c.make) {
            EXPECT_EQ(c.make(), nullptr) << c.name;
        }
    }
}

// The default diagonal matrix with another luminance.
inline Matrix luminanceMatrix(double y) { return {0.9505, 0, 0, 0, y, 0, 0, 0, 1.089}; }

// A builder given only a matrix: it takes its white from the matrix when the white's Y lies
// within 1e-9 of 1, stores that Y as exactly 1 and keeps the matrix as given.
inline void expectWhiteFromMatrixWithinTolerance(
    const std::function<int32_t(HGLOBAL *, const double *matrix)> &build) {
    struct Case {
        double luminance;
        bool accepted;
    };
    const Case cases[] = {
        {1.0 + 1e-10, true},  {1.0 - 1e-10, true},  {1.0 + 0.9e-9, true},
        {1.0 - 0.9e-9, true}, {1.000001, false},    {1.0 - 1.1e-9, false},
        {1.0 + 1.1e-9, false}, {kNaN, false},       {std::numeric_limits<double>::infinity(), false},
    };
    for (const Case &c : cases) {
        const Matrix m = luminanceMatrix(c.luminance);
        HGLOBAL block = nullptr;
        EXPECT_EQ(build(&block, m.data()), c.accepted ? CSD_OK : CSD_ERR_VALUE) << c.luminance;
        EXPECT_EQ(block != nullptr, c.accepted) << c.luminance;
        if (block == nullptr) continue;
        const CSDRecord r = readRecord(block);
        expectValues(r.whitePoint, Triple{0.9505, 1.0, 1.089}, 0.0, "white");
        EXPECT_EQ(bitsOf(r.whitePoint[1]), bitsOf(1.0));
        EXPECT_EQ(r.matrixLMN[4], c.luminance) << "the matrix is kept as given";
        GlobalFree(block);
    }
}

#ifndef _WIN32
// Each builder gives CSD_ERR_ALLOC, and no handle, when the system has no block to give.
inline void expectAllocWhenNoBlockIsToBeHad(std::span<const BuildFunction> builds) {
    for (const BuildFunction &build : builds) {
        hostResetFaults();
        hostFailCall(HOST_CALL_GLOBAL_ALLOC, 1, 0);
        HGLOBAL record = nullptr;
        EXPECT_EQ(build(&record), CSD_ERR_ALLOC);
        EXPECT_EQ(record, nullptr);
        hostResetFaults();
    }
}
#endif

}  // namespace huereg_test
