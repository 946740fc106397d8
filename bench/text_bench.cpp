// The body text writer beside a plain fixed-point writer of the same bytes and beside
// printf-style formatting, the reader beside strtod over the same numbers, and how both
// grow with the number of table samples.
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

using huereg::recordSamples;

namespace {

using huereg_bench::LoadedText;

// The total over the three channels, 1024 samples in each, since the record maker and the writers
// take totals.
constexpr int32_t kTableSamples = 3 * 1024;

// The numbers of a OneStage/RGB body with the same decimals and lines as the writer's.
size_t formatLine(char *out, const double *values, int count, const char *format, int perLine) {
    char *at = out;
    // A line ends after perLine values and after the last value. With 10 values and 8 a line, the
    // newlines follow values 8 and 10.
    for (int j = 0; j < count; ++j) {
        // The limit of 32 counts snprintf's terminator. The return value leaves it out, so the
        // separator below overwrites the terminator.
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
    // The three tables lie back to back, so adding a channel's size reaches the next one. This
    // needs sizes that are not negative.
    const double *next = recordSamples(&csd);
    for (int32_t size : csd.lmnTableSizes) {
        at += formatLine(at, next, size, "%.4f", 8);
        next += size;
    }
    *at = '\0';
    return static_cast<size_t>(at - out);
}

// The floor: the same bytes from a plain fixed-point writer. Each number is value + h cut to
// its integer part and its scaled fraction, written with a digit-pair table.
struct FloorWriter {
    char pairs[200];
    FloorWriter() {
        // The two digits of i start at 2 * i: 42 puts '4' at 84 and '2' at 85.
        for (int i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }

    static char *integer(char *at, int32_t value) {
        // Digits come out lowest first and are copied back in reverse. A 32-bit magnitude has at
        // most 10 of them.
        char digits[12];
        int count = 0;
        const bool negative = value < 0;
        // Negating as unsigned keeps the smallest int32 in range: -2147483648 gives 2147483648,
        // which int32_t cannot hold.
        uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        // Testing after the first digit makes zero come out as "0", not as nothing.
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) *at++ = '-';
        while (count > 0) *at++ = digits[--count];
        return at;
    }

    // decimals is 4 or 6.
    char *number(char *at, double value, int decimals, double half, int32_t unit) const {
        // Adding half a unit first turns the cuts below into rounding. With 4 decimals, 0.12345678
        // becomes 0.12350678, whole is 0 and scaled is 1235. Both casts expect rounded to be from
        // 0 up to below 2^31.
        const double rounded = value + half;
        const auto whole = static_cast<int32_t>(rounded);
        auto scaled = static_cast<uint32_t>((rounded - whole) * unit);
        at = integer(at, whole);
        *at++ = '.';
        // Pairs are filled from the right, so leading zeros of the fraction stay: 500 with 4
        // decimals writes "00" at place 2, then "05" at place 0, giving "0500". An odd count of
        // decimals would not divide into pairs.
        for (int place = decimals - 2; place >= 0; place -= 2) {
            std::memcpy(at + place, pairs + 2 * (scaled % 100), 2);
            scaled /= 100;
        }
        return at + decimals;
    }

    char *line(char *at, const double *values, int count, int decimals, int perLine) const {
        // Worked out once a line, not once a number: 4 decimals give a half of about 0.00005 and a
        // unit of 10000.
        double half = 0.5;
        int32_t unit = 1;
        for (int i = 0; i < decimals; ++i) {
            half *= 0.1;
            unit *= 10;
        }
        for (int j = 0; j < count; ++j) {
            at = number(at, values[j], decimals, half, unit);
            *at++ = (j + 1) % perLine == 0 || j + 1 == count ? '\n' : ' ';
        }
        return at;
    }

    // A OneStage/RGB body into one new buffer of the writer's block size.
    char *body(const CSDRecord &csd, int32_t samples) const {
        // Seven bytes hold a sample with one integer digit: the digit, the point, four decimals
        // and the separator. The constant covers the names, sizes, points, matrix and terminator.
        // samples must be the sum of the three table sizes, because the loop below writes by those
        // sizes. The caller releases the buffer with std::free.
        auto *out = static_cast<char *>(std::malloc(7 * static_cast<size_t>(samples) + 183));
        static constexpr char kNames[] = "OneStage RGB\n";
        std::memcpy(out, kNames, sizeof kNames - 1);
        char *at = out + sizeof kNames - 1;
        for (int c = 0; c < 3; ++c) {
            at = integer(at, csd.lmnTableSizes[c]);
            *at++ = c == 2 ? '\n' : ' ';
        }
        at = line(at, csd.whitePoint, 3, 6, 3);
        at = line(at, csd.blackPoint, 3, 6, 3);
        at = line(at, csd.matrixLMN, 9, 6, 3);
        const double *next = recordSamples(&csd);
        for (int32_t size : csd.lmnTableSizes) {
            at = line(at, next, size, 4, 8);
            next += size;
        }
        *at = '\0';
        return out;
    }
};

void writerOurs(benchmark::State &state, int32_t samples) {
    HGLOBAL record = huereg_bench::makeOneStageRecord(samples);
    // One rendering before the timed loop gives the byte count for the throughput.
    const size_t bytes = huereg_bench::renderBody(record).size();
    for (auto _ : state) {
        HGLOBAL text = renderDescriptorText(record);
        benchmark::DoNotOptimize(text);
        // Freeing is inside the timed loop, as it is in both baselines, so the allocation costs
        // stay comparable.
        GlobalFree(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    GlobalFree(record);
}

void writerFloor(benchmark::State &state) {
    const auto samples = static_cast<int32_t>(state.range(0));
    HGLOBAL record = huereg_bench::makeOneStageRecord(samples);
    const std::string expected = huereg_bench::renderBody(record);
    // Locked once outside the loop, so locking is not timed here. The pointer is used only until
    // the unlock at the end.
    const auto *csd = static_cast<const CSDRecord *>(GlobalLock(record));
    const FloorWriter writer;
    char *once = writer.body(*csd, samples);
    const bool same = expected == once;
    std::free(once);
    // SkipWithError records the error but does not return, so the loop needs its own exit and the
    // cleanup still runs.
    if (!same) state.SkipWithError("the floor writer's bytes differ from the library's");
    for (auto _ : state) {
        if (!same) break;
        char *out = writer.body(*csd, samples);
        benchmark::DoNotOptimize(out);
        // With the pointer already handed to DoNotOptimize, this makes the compiler treat the
        // written bytes as read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected.size()));
    GlobalUnlock(record);
    GlobalFree(record);
}

void writerSnprintf(benchmark::State &state) {
    HGLOBAL record = huereg_bench::makeOneStageRecord(static_cast<int32_t>(state.range(0)));
    const size_t bytes = huereg_bench::renderBody(record).size();
    const auto *csd = static_cast<const CSDRecord *>(GlobalLock(record));
    for (auto _ : state) {
        // The count comes from the library's body for the same record. The extra 64 bytes take the
        // terminator and leave some slack.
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
    // The text is a string of its own, so the record can go before it is returned.
    GlobalFree(record);
    return file;
}

void readerOurs(benchmark::State &state, int32_t samples) {
    const std::string file = storeFileOf(samples);
    LoadedText text(file);
    char version[256], creator[256], description[256];
    for (auto _ : state) {
        // Set to null on every pass, so a reading that gives no record cannot leave the previous,
        // already freed handle here.
        HGLOBAL record = nullptr;
        const int32_t result =
            readStoreText(text.handle(), &record, version, creator, description, nullptr, nullptr);
        if (result != CSD_OK) state.SkipWithError("the text did not read back");
        GlobalFree(record);
        // This runs inside the timed loop, so its cost counts towards the reading.
        text.restoreNames();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// strtod over the numbers of the body: the points, the matrix and the samples.
void readerBaseline(benchmark::State &state) {
    const int32_t samples = static_cast<int32_t>(state.range(0));
    const std::string file = storeFileOf(samples);
    const char *numbers = file.c_str();
    // Skips the version, creator and description lines, then the names and the table sizes, to
    // stop at the white point.
    for (int lines = 0; lines < 5; ++lines) numbers = std::strchr(numbers, '\n') + 1;
    // The 15 are three values for each point and nine for the matrix.
    std::vector<double> values(static_cast<size_t>(15 + samples));
    for (auto _ : state) {
        const char *at = numbers;
        for (double &value : values) {
            char *end;
            // strtod skips leading white space, newlines included, so the end of one number serves
            // as the start of the next.
            value = std::strtod(at, &end);
            at = end;
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    // Counts the whole file, skipped lines included, so that the rate has the same base as the
    // library reader's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// The pair at 3 x 1024 samples, given as the total.
void writerAtTotal(benchmark::State &state) { writerOurs(state, static_cast<int32_t>(state.range(0))); }
// A registered benchmark takes only the state, so these wrappers pass the argument on as the
// sample count.
void readerAtTotal(benchmark::State &state) { readerOurs(state, static_cast<int32_t>(state.range(0))); }

// The growth series take N samples a channel, three channels, and report the total as the
// counter "samples". The largest table a store file holds is a little over 9,000 samples.
void growthSizes(benchmark::internal::Benchmark *b) {
    // The largest, 3000 a channel, makes 9,000 samples in total and so stays within that limit.
    for (int64_t n : {2, 16, 128, 1024, 2048, 3000}) b->Arg(n);
}

// Run is a template argument, so each timed function gets its own instance with the one-parameter
// signature that registration needs.
template <void (*Run)(benchmark::State &, int32_t)>
void growth(benchmark::State &state) {
    const auto samples = static_cast<int32_t>(3 * state.range(0));
    Run(state, samples);
    state.counters["samples"] = samples;
}

BENCHMARK(writerAtTotal)->Name("writer/ours")->Arg(kTableSamples);
BENCHMARK(writerFloor)->Name("writer/baseline")->Arg(kTableSamples);
// Registered a second time under another name, so that the snprintf baseline has its own partner.
BENCHMARK(writerAtTotal)->Name("writer-snprintf/ours")->Arg(kTableSamples);
BENCHMARK(writerSnprintf)->Name("writer-snprintf/baseline")->Arg(kTableSamples);
BENCHMARK(readerAtTotal)->Name("reader/ours")->Arg(kTableSamples);
BENCHMARK(readerBaseline)->Name("reader/baseline")->Arg(kTableSamples);
BENCHMARK(growth<writerOurs>)->Name("growth/writer")->Apply(growthSizes);
BENCHMARK(growth<readerOurs>)->Name("growth/reader")->Apply(growthSizes);

}  // namespace
