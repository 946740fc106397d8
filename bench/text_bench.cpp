// The body text writer and reader beside printf-style formatting and strtod over the same
// numbers, and how both grow with the number of table samples.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "loaded_text.h"
#include "model/csd_record.h"
#include "text/descriptor_reader.h"
#include "text/descriptor_writer.h"

namespace {

using huereg_bench::LoadedText;

constexpr int32_t kTableSamples = 3 * 1024;

// The numbers of a OneStage/RGB body with the same decimals and lines as the writer's.
size_t formatLine(char *out, const double *values, int count, const char *format, int perLine) {
    char *at = out;
    for (int j = 0; j < count; ++j) {
        at += std::snprintf(at, 32, format, values[j]);
        *at++ = (j + 1) % perLine == 0 || j + 1 == count ? '\n' : ' ';
    }
    return static_cast<size_t>(at - out);
}

size_t formatBody(const CSDRecord &csd, char *out) {
    char *at = out;
    at += std::snprintf(at, 64, "OneStage RGB\n%d %d %d\n", csd.lmnTableSizes[0],
                        csd.lmnTableSizes[1], csd.lmnTableSizes[2]);
    at += formatLine(at, csd.whitePoint, 3, "%.6f", 3);
    at += formatLine(at, csd.blackPoint, 3, "%.6f", 3);
    at += formatLine(at, csd.matrixLMN, 9, "%.6f", 3);
    const double *next = recordSamples(&csd);
    for (int32_t size : csd.lmnTableSizes) {
        at += formatLine(at, next, size, "%.4f", 8);
        next += size;
    }
    *at = '\0';
    return static_cast<size_t>(at - out);
}

void writerOurs(benchmark::State &state) {
    HGLOBAL record = huereg_bench::makeOneStageRecord(static_cast<int32_t>(state.range(0)));
    const size_t bytes = huereg_bench::renderBody(record).size();
    for (auto _ : state) {
        HGLOBAL text = renderDescriptorText(record);
        benchmark::DoNotOptimize(text);
        GlobalFree(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    GlobalFree(record);
}

void writerBaseline(benchmark::State &state) {
    HGLOBAL record = huereg_bench::makeOneStageRecord(static_cast<int32_t>(state.range(0)));
    const size_t bytes = huereg_bench::renderBody(record).size();
    const auto *csd = static_cast<const CSDRecord *>(GlobalLock(record));
    for (auto _ : state) {
        auto *out = static_cast<char *>(std::malloc(bytes + 64));
        benchmark::DoNotOptimize(formatBody(*csd, out));
        benchmark::ClobberMemory();
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    GlobalUnlock(record);
    GlobalFree(record);
}

std::string storeFileOf(int32_t samples) {
    HGLOBAL record = huereg_bench::makeOneStageRecord(samples);
    std::string file = huereg_bench::storeFileText(record, "Calibrator", "Monitor 1");
    GlobalFree(record);
    return file;
}

void readerOurs(benchmark::State &state) {
    const std::string file = storeFileOf(static_cast<int32_t>(state.range(0)));
    LoadedText text(file);
    char version[256], creator[256], description[256];
    for (auto _ : state) {
        HGLOBAL record = nullptr;
        const int32_t result =
            readStoreText(text.handle(), &record, version, creator, description, nullptr, nullptr);
        if (result != CSD_OK) state.SkipWithError("the text did not read back");
        GlobalFree(record);
        text.restoreNames();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// strtod over the numbers of the body: the points, the matrix and the samples.
void readerBaseline(benchmark::State &state) {
    const int32_t samples = static_cast<int32_t>(state.range(0));
    const std::string file = storeFileOf(samples);
    const char *numbers = file.c_str();
    for (int lines = 0; lines < 5; ++lines) numbers = std::strchr(numbers, '\n') + 1;
    std::vector<double> values(static_cast<size_t>(15 + samples));
    for (auto _ : state) {
        const char *at = numbers;
        for (double &value : values) {
            char *end;
            value = std::strtod(at, &end);
            at = end;
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// The largest table that a store file holds is a little over 9,000 samples.
void growthSizes(benchmark::internal::Benchmark *b) {
    for (int64_t n : {0, 256, 1024, 2048, 3072, 4096, 6144, 8192, 9000}) b->Arg(n);
}

BENCHMARK(writerOurs)->Name("writer/ours")->Arg(kTableSamples);
BENCHMARK(writerBaseline)->Name("writer/baseline")->Arg(kTableSamples);
BENCHMARK(readerOurs)->Name("reader/ours")->Arg(kTableSamples);
BENCHMARK(readerBaseline)->Name("reader/baseline")->Arg(kTableSamples);
BENCHMARK(writerOurs)->Name("growth/writer")->Apply(growthSizes);
BENCHMARK(readerOurs)->Name("growth/reader")->Apply(growthSizes);

}  // namespace
