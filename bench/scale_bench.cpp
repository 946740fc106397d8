// How an update and a reading grow with the samples of a record, and how many readings a
// second threads of one process and separate processes make together.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "store/store_reader.h"
#include "store/store_update.h"

namespace {

using Clock = std::chrono::steady_clock;

// Samples a channel of a OneStage/RGB record. 3000 is about the most whose store file stays
// under 65536 bytes, the largest a reader loads.
void channelSizes(benchmark::internal::Benchmark *b) {
    for (int64_t n : {2, 16, 128, 1024, 2048, 3000}) b->Arg(n);
}

// The record of the run's samples a channel, its total in the "samples" counter and its
// store file's size in "file_bytes".
HGLOBAL growthRecord(benchmark::State &state) {
    const auto samples = static_cast<int32_t>(3 * state.range(0));
    HGLOBAL record = huereg_bench::makeOneStageRecord(samples);
    state.counters["samples"] = samples;
    state.counters["file_bytes"] = static_cast<double>(
        huereg_bench::storeFileText(record, huereg_bench::kCreator, huereg_bench::kDescription)
            .size());
    return record;
}

void growthUpdate(benchmark::State &state) {
    HGLOBAL record = growthRecord(state);
    huereg_bench::useScratchStore();
    for (auto _ : state) {
        if (CCSDUpdate(record, huereg_bench::kCreator, huereg_bench::kDescription) != CSD_OK) {
            state.SkipWithError("update failed");
            break;
        }
    }
    GlobalFree(record);
}

void growthGetInfo(benchmark::State &state) {
    HGLOBAL stored = growthRecord(state);
    const bool storedOk = huereg_bench::storeInScratch(stored);
    GlobalFree(stored);
    if (!storedOk) {
        state.SkipWithError("update failed");
        return;
    }
    char version[256], creator[256], description[256];
    for (auto _ : state) {
        HGLOBAL record = nullptr;
        const int32_t result =
            CCSDGetInfo(&record, version, creator, description, nullptr, nullptr);
        GlobalFree(record);
        if (result != CSD_OK) {
            state.SkipWithError("reading failed");
            break;
        }
    }
}

// How long each reader of the aggregate runs reads.
constexpr auto kReadSpan = std::chrono::milliseconds(300);

// What one reader did: its readings, the time it took for them, and whether any failed.
struct ReaderCount {
    int64_t reads = 0;
    int64_t nanoseconds = 0;
    bool failed = false;
};
constexpr ReaderCount kFailedReader = {0, 0, true};

// Reads the current record, the record asked for, until kReadSpan has passed.
ReaderCount readForSpan() {
    char version[256], creator[256], description[256];
    ReaderCount count;
    const Clock::time_point start = Clock::now();
    Clock::time_point now;
    do {
        HGLOBAL record = nullptr;
        if (CCSDGetInfo(&record, version, creator, description, nullptr, nullptr) != CSD_OK)
            count.failed = true;
        GlobalFree(record);
        ++count.reads;
        now = Clock::now();
    } while (now - start < kReadSpan);
    count.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    return count;
}

// The readers' rates added up in "reads_per_second", or the run marked failed.
void reportReaders(benchmark::State &state, const std::vector<ReaderCount> &counts) {
    double perSecond = 0.0;
    for (const ReaderCount &count : counts) {
        if (count.failed || count.nanoseconds <= 0) {
            state.SkipWithError("a reader failed");
            return;
        }
        perSecond +=
            static_cast<double>(count.reads) * 1e9 / static_cast<double>(count.nanoseconds);
    }
    state.counters["reads_per_second"] = perSecond;
}

// Readers in threads of this process, started together.
std::vector<ReaderCount> readInThreads(int readers) {
    std::vector<ReaderCount> counts(static_cast<size_t>(readers));
    std::latch start(readers);
    std::vector<std::thread> threads;
    for (ReaderCount &count : counts) {
        threads.emplace_back([&start, &count] {
            start.arrive_and_wait();
            count = readForSpan();
        });
    }
    for (std::thread &thread : threads) thread.join();
    return counts;
}

// Readers in child processes, started together when the parent closes the start pipe; each
// sends its count back through the results pipe (one write, well under PIPE_BUF, so whole).
// A child that could not be made or that did not report makes the whole run failed.
std::vector<ReaderCount> readInProcesses(int readers) {
    int startPipe[2], resultPipe[2];
    if (pipe(startPipe) != 0) return {kFailedReader};
    if (pipe(resultPipe) != 0) {
        close(startPipe[0]);
        close(startPipe[1]);
        return {kFailedReader};
    }
    std::vector<pid_t> children;
    for (int i = 0; i < readers; ++i) {
        const pid_t child = fork();
        if (child < 0) break;
        if (child == 0) {
            close(startPipe[1]);
            close(resultPipe[0]);
            char go;
            const bool started = read(startPipe[0], &go, 1) == 0;  // end of file: all made
            const ReaderCount count = started ? readForSpan() : kFailedReader;
            const bool sent =
                write(resultPipe[1], &count, sizeof count) == static_cast<ssize_t>(sizeof count);
            _exit(sent ? 0 : 1);  // not exit: the parent's exit handlers remove the scratch store
        }
        children.push_back(child);
    }
    close(startPipe[0]);
    close(startPipe[1]);
    close(resultPipe[1]);

    std::vector<ReaderCount> counts;
    ReaderCount count;
    while (read(resultPipe[0], &count, sizeof count) == static_cast<ssize_t>(sizeof count))
        counts.push_back(count);
    close(resultPipe[0]);
    bool allExited = true;
    for (const pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            allExited = false;
    }
    if (!allExited || children.size() != static_cast<size_t>(readers) ||
        counts.size() != children.size())
        counts.push_back(kFailedReader);
    return counts;
}

template <std::vector<ReaderCount> (*readTogether)(int)>
void readsTogether(benchmark::State &state) {
    if (!huereg_bench::storeCrypticRecord()) {
        state.SkipWithError("update failed");
        return;
    }
    std::vector<ReaderCount> counts;
    for (auto _ : state) counts = readTogether(static_cast<int>(state.range(0)));
    reportReaders(state, counts);
}

BENCHMARK(growthUpdate)->Name("growth/update")->Apply(channelSizes)->UseRealTime();
BENCHMARK(growthGetInfo)->Name("growth/getinfo")->Apply(channelSizes)->UseRealTime();
BENCHMARK(readsTogether<readInThreads>)
    ->Name("reads/threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(readsTogether<readInProcesses>)
    ->Name("reads/processes")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
