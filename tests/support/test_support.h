// Helpers shared by the test suites: record blocks, block texts, and a fixture that checks
// that no test leaves a block locked or (on the host) allocated.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "huereg.h"
#include "platform/win32api.h"

namespace huereg_test {

// A record value with every field set to the sentinel byte 0xA5, so that tests see what an
// operation wrote and what it left alone.
CSDRecord sentinelRecord();

// The record of the store's example file: Cryptic CIEXYZ, white (0.9505, 1, 1.089), black 0.
CSDRecord crypticXyzRecord();

// A new movable block of 224 + 8 * samples.size() bytes (at least `minimumBytes`) holding
// the record's fixed part followed by the samples.
HGLOBAL makeRecordBlock(const CSDRecord &record, const std::vector<double> &samples = {},
                        std::size_t minimumBytes = 0);

// The text in a block, up to its first zero byte (or the block's end).
std::string blockText(HGLOBAL block);

// A copy of the record's fixed part and its first `samples` samples.
CSDRecord readRecord(HGLOBAL block);
std::vector<double> readSamples(HGLOBAL block, int count);

// The lock count of a block as the system reports it.
unsigned lockCount(HGLOBAL block);

// Fixture: after every test no block is locked, and on the host no block was leaked.
class BlockCheckedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::size_t blocksAtStart_ = 0;
};

// A new empty folder for one test, removed with everything in it when the value goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    // The folder's path, and the path of a file in it (joined with a backslash, which the
    // host layer takes as a separator too).
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "\\" + name; }
    // The same with the system's own separator, for programs other than the library.
    std::string nativeFile(const std::string &name) const;

private:
    std::string path_;
};

// A path as the library takes it (backslashes are separators too) in the system's own form.
std::string nativePath(const std::string &path);

// The whole contents of a file, or "<missing>" when it cannot be opened.
std::string fileContents(const std::string &path);

// Writes `contents` as the whole file at `path`.
void writeFile(const std::string &path, const std::string &contents);

template <typename Param>
class BlockCheckedTestWithParam : public BlockCheckedTest,
                                  public ::testing::WithParamInterface<Param> {};

}  // namespace huereg_test
