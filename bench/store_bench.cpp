// CCSDUpdate and CCSDGetInfo beside the same file work done with the system calls by hand.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "store/store_reader.h"
#include "store/store_update.h"

namespace {

using huereg_bench::kCreator;
using huereg_bench::kDescription;

// The record is made once, before the loop, so the time is that of storing the same record again
// and again, not of building it.
void updateOurs(benchmark::State &state) {
    huereg_bench::useScratchStore();
    HGLOBAL record = huereg_bench::makeCrypticRecord();
    for (auto _ : state) {
        if (CCSDUpdate(record, kCreator, kDescription) != CSD_OK) state.SkipWithError("update failed");
    }
    GlobalFree(record);
}

// What an update does on disk: the lock file, the temporary file written, flushed and
// renamed over the current one, the directory flushed.
void updateBaseline(benchmark::State &state) {
    huereg_bench::useScratchStore();
    HGLOBAL record = huereg_bench::makeCrypticRecord();
    // Rendered once outside the loop, so the baseline's time holds the system calls and no text
    // formatting; the string is a copy, which lets the record go first.
    const std::string file = huereg_bench::storeFileText(record, kCreator, kDescription);
    GlobalFree(record);
    const std::string dir = huereg_bench::scratchWindowsDirectory();
    // These files sit in the same folder as the store, so both rows work on one file system and
    // the rename never has to cross to another.
    const std::string lockPath = dir + "/hand-lock";
    const std::string temporary = dir + "/hand-temp";
    const std::string current = dir + "/hand-current";
    for (auto _ : state) {
        const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        flock(lock, LOCK_EX | LOCK_NB);
        const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()))
            state.SkipWithError("write failed");
        // Flushed before the rename, so that the current name never points at contents not yet
        // written out.
        fsync(fd);
        close(fd);
        if (rename(temporary.c_str(), current.c_str()) != 0) state.SkipWithError("rename failed");
        // The rename changes the folder's entry, not the file, so the folder needs a flush of its
        // own.
        const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fsync(folder);
        close(folder);
        // Closing the descriptor drops the flock, which lets the next round take it; it comes last
        // so the lock spans the whole replacement.
        close(lock);
    }
}

void getInfoOurs(benchmark::State &state) {
    if (!huereg_bench::storeCrypticRecord()) state.SkipWithError("the store could not be made");
    char version[256], creator[256], description[256];
    for (auto _ : state) {
        HGLOBAL record = nullptr;
        if (CCSDGetInfo(&record, version, creator, description, nullptr, nullptr) != CSD_OK)
            state.SkipWithError("reading failed");
        GlobalFree(record);
    }
}

void getInfoBaseline(benchmark::State &state) {
    if (!huereg_bench::storeCrypticRecord()) state.SkipWithError("the store could not be made");
    const std::string path = huereg_bench::scratchWindowsDirectory() + "/CColorSD";
    // Holds the largest file a reader loads, so one read call is enough; static keeps it off the
    // stack.
    static char buffer[65536];
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(read(fd, buffer, sizeof buffer));
        close(fd);
    }
}

// Wall-clock time counts the waits for the disk, which CPU time would leave out. The part before
// the slash must match a family in kRows, or the row is left out of the ratio table.
BENCHMARK(updateOurs)->Name("update/ours")->UseRealTime();
BENCHMARK(updateBaseline)->Name("update/baseline")->UseRealTime();
BENCHMARK(getInfoOurs)->Name("getinfo/ours")->UseRealTime();
BENCHMARK(getInfoBaseline)->Name("getinfo/baseline")->UseRealTime();

}  // namespace
