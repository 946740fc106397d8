// Calls at the ends of a thread's and of the process's life: from an exit handler, a static
// destructor, thread_local destructors (of the first thread, at exit, and of another thread)
// and a pthread key's destructor that runs after the library's own thread clean-up. Each
// reads the store (a large one, read in two reads) and allocates 200 blocks, which must be
// distinct and all freeable. The calls run in a child process; every place reports to the
// parent through a pipe, and the parent checks that each place reported and the child ended
// cleanly (the sanitizers make a bad access end it otherwise).
#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "colorimetry/csd_builders.h"
#include "huereg.h"
#include "platform/win32api.h"
#include "runtime/library_entry.h"

namespace {

int reportPipe = -1;  // the child's end
char storeFile[512];  // the current store file's native path

constexpr int kBlocks = 200;

// Descriptors of this process that hold the current store file.
int descriptorsOfStore() {
    struct stat file;
    if (stat(storeFile, &file) != 0) return -1;
    int found = 0;
    DIR *fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    while (const dirent *entry = readdir(fds)) {
        struct stat held;
        if (entry->d_name[0] != '.' && fstat(atoi(entry->d_name), &held) == 0 &&
            held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            ++found;
    }
    closedir(fds);
    return found;
}

// What a place found: empty when everything worked.
std::string exercise() {
    HGLOBAL record = nullptr;
    char creator[256] = "";
    const int32_t read = CCSDGetInfo(&record, nullptr, creator, nullptr, nullptr, nullptr);
    if (read != CSD_OK)
        return "CCSDGetInfo gave " + std::to_string(read) + ", cause " + std::to_string(GetLastError());
    if (std::strcmp(creator, "late") != 0) return std::string("read the creator '") + creator + "'";
    if (GlobalFree(record) != nullptr) return "the record could not be freed";
    std::set<HGLOBAL> distinct;
    std::vector<HGLOBAL> blocks;
    for (int k = 0; k < kBlocks; ++k) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
        if (block == nullptr) return "GlobalAlloc failed at block " + std::to_string(k);
        blocks.push_back(block);
        distinct.insert(block);
    }
    if (distinct.size() != blocks.size())
        return std::to_string(blocks.size() - distinct.size()) + " duplicate handles of " +
               std::to_string(kBlocks);
    for (HGLOBAL block : blocks)
        if (GlobalFree(block) != nullptr) return "a block could not be freed";
    return "";
}

void report(const char *place) {
    if (reportPipe < 0) return;  // the parent's own exit
    const std::string found = exercise();
    const std::string line = std::string(place) + ": " + (found.empty() ? "ok" : found) + "\n";
    if (write(reportPipe, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

void reportFromExitHandler() { report("exit handler"); }

// The first thread's is destroyed at exit, before the exit handlers.
struct ReportsWhenDestroyed {
    int made = 1;
    ~ReportsWhenDestroyed() {
        report(gettid() == getpid() ? "thread_local destructor of the first thread"
                                    : "thread_local destructor of another thread");
    }
};

// Made before the library's first call: destroyed after whatever the library made then, and
// the exit handler registered now runs after every later one.
struct RegistersFirst {
    RegistersFirst() { atexit(reportFromExitHandler); }
    ~RegistersFirst() { report("static destructor"); }
};
const RegistersFirst registersFirst;

thread_local ReportsWhenDestroyed reportsAtThreadEnd;

// A key made after the library's first calls: its destructor runs after the library's own.
pthread_key_t laterKey;
void reportFromKeyDestructor(void *) { report("pthread key destructor after the library's"); }

void reportDescriptorsAfterThreads(int before) {
    if (reportPipe < 0) return;
    const int after = descriptorsOfStore();
    const std::string line = "descriptors after the threads: " +
                             std::string(after == before ? "ok" : std::to_string(after) + " where " +
                                                                      std::to_string(before) + " were") +
                             "\n";
    if (write(reportPipe, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

int runChild() {
    // The threads' thread_local object is made before the thread's first library call.
    std::thread withThreadLocal([] {
        (void)reportsAtThreadEnd.made;
        std::string found = exercise();
        if (!found.empty()) report("thread before its end");
    });
    withThreadLocal.join();
    if (pthread_key_create(&laterKey, reportFromKeyDestructor) != 0) return 4;
    std::thread withKey([] {
        (void)exercise();
        pthread_setspecific(laterKey, &laterKey);
    });
    withKey.join();
    (void)reportsAtThreadEnd.made;
    if (!exercise().empty()) return 5;
    reportDescriptorsAfterThreads(1);  // the first thread's kept file only
    return 0;  // exit: the first thread's thread_local, then the exit handlers and static destructors
}

// Stores a OneStage record of three 1024-sample tables, whose file takes two reads.
bool storeLargeRecord() {
    const CSDChromaticities srgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    const int32_t sizes[3] = {1024, 1024, 1024};
    std::vector<double> samples;
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 1024; ++k) samples.push_back(std::pow(k / 1023.0, 2.2));
    HGLOBAL record = mkCSDUsingChromsTables(&srgb, 0, sizes, samples.data());
    if (record == nullptr) return false;
    const bool stored = CCSDUpdate(record, "late", "a large store") == CSD_OK;
    GlobalFree(record);
    return stored;
}

// Removes the test's store folder with what the updates left in it (the store, the
// update lock).
void removeFolder(const char *folder) {
    if (DIR *entries = opendir(folder)) {
        while (const dirent *entry = readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            unlinkat(dirfd(entries), entry->d_name, 0);
        }
        closedir(entries);
    }
    rmdir(folder);
}

}  // namespace

int main() {
    char folder[] = "/tmp/huereg-late-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    setenv("WINDIR", folder, 1);
    unsetenv("HUEREG_STORE_DIR");  // which would come before WINDIR
    std::snprintf(storeFile, sizeof storeFile, "%s/CColorSD", folder);
    libraryEntry(nullptr, kProcessAttach, nullptr);
    int ends[2];
    if (pipe(ends) != 0) return 1;
    if (!storeLargeRecord()) {
        std::fprintf(stderr, "the store could not be written\n");
        return 1;
    }
    struct stat file;
    if (stat(storeFile, &file) != 0 || file.st_size <= 4096) {
        std::fprintf(stderr, "the store file is not large\n");
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        reportPipe = ends[1];
        return runChild();
    }
    close(ends[1]);
    std::string reports;
    char chunk[512];
    ssize_t got;
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0) reports.append(chunk, static_cast<size_t>(got));
    int status = 0;
    waitpid(child, &status, 0);
    removeFolder(folder);

    std::printf("%s", reports.c_str());
    int failures = 0;
    for (const char *place : {"thread_local destructor of another thread", "pthread key destructor after the library's",
                              "descriptors after the threads", "thread_local destructor of the first thread",
                              "exit handler", "static destructor"}) {
        if (reports.find(std::string(place) + ": ok\n") == std::string::npos) {
            std::printf("FAILED: %s did not report ok\n", place);
            ++failures;
        }
    }
    if (reports.find("thread before its end") != std::string::npos) ++failures;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("FAILED: the child ended with status %d\n", status);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
