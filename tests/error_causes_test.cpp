// The causes the library leaves in the last error: their names and their words.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "huereg.h"
#include "platform/win32api.h"
#include "store/error_text.h"

namespace {

// Every cause the library leaves.
constexpr DWORD kLibraryCauses[] = {
    ERROR_FILE_NOT_FOUND,  ERROR_PATH_NOT_FOUND,     ERROR_TOO_MANY_OPEN_FILES,
    ERROR_ACCESS_DENIED,   ERROR_INVALID_HANDLE,     ERROR_NOT_ENOUGH_MEMORY,
    ERROR_BAD_FORMAT,      ERROR_WRITE_PROTECT,      ERROR_WRITE_FAULT,
    ERROR_READ_FAULT,      ERROR_SHARING_VIOLATION,  ERROR_LOCK_VIOLATION,
    ERROR_INVALID_PARAMETER, ERROR_DISK_FULL,        ERROR_NOT_LOCKED,
    ERROR_BAD_PATHNAME,    ERROR_FILENAME_EXCED_RANGE, ERROR_BAD_FILE_TYPE,
    ERROR_FILE_TOO_LARGE,  ERROR_UNTRUSTED_MOUNT_POINT, ERROR_NOT_ENOUGH_QUOTA,
};

#ifndef _WIN32
// The public names are the Win32 codes that the host layer leaves.
TEST(CauseNames, AreTheWin32CodesOfTheSameName) {
    const std::pair<uint32_t, DWORD> names[] = {
        {HUEREG_ERROR_SUCCESS, ERROR_SUCCESS},
        {HUEREG_ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {HUEREG_ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        {HUEREG_ERROR_TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN_FILES},
        {HUEREG_ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {HUEREG_ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {HUEREG_ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {HUEREG_ERROR_BAD_FORMAT, ERROR_BAD_FORMAT},
        {HUEREG_ERROR_WRITE_PROTECT, ERROR_WRITE_PROTECT},
        {HUEREG_ERROR_WRITE_FAULT, ERROR_WRITE_FAULT},
        {HUEREG_ERROR_READ_FAULT, ERROR_READ_FAULT},
        {HUEREG_ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION},
        {HUEREG_ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION},
        {HUEREG_ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {HUEREG_ERROR_DISK_FULL, ERROR_DISK_FULL},
        {HUEREG_ERROR_NOT_LOCKED, ERROR_NOT_LOCKED},
        {HUEREG_ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {HUEREG_ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
        {HUEREG_ERROR_BAD_FILE_TYPE, ERROR_BAD_FILE_TYPE},
        {HUEREG_ERROR_FILE_TOO_LARGE, ERROR_FILE_TOO_LARGE},
        {HUEREG_ERROR_UNTRUSTED_MOUNT_POINT, ERROR_UNTRUSTED_MOUNT_POINT},
        {HUEREG_ERROR_NOT_ENOUGH_QUOTA, ERROR_NOT_ENOUGH_QUOTA},
    };
    for (const auto &[name, code] : names) EXPECT_EQ(name, code);
    EXPECT_EQ(std::size(names), std::size(kLibraryCauses) + 1) << "a cause without a name";
}
#endif

// Each cause has words of its own; any other value has the words that say it is none.
TEST(CauseWords, EveryCauseHasItsOwnAndAnyOtherValueSaysSo) {
    const std::string unknown = CCSDErrorText(0xFFFFFFFFu);
    EXPECT_FALSE(unknown.empty());
    std::set<std::string> texts;
    for (const DWORD cause : kLibraryCauses) {
        const char *words = CCSDErrorText(cause);
        ASSERT_NE(words, nullptr) << cause;
        EXPECT_NE(words, unknown) << cause;
        EXPECT_EQ(words, std::string(CCSDErrorText(cause))) << "the same text each time";
        texts.insert(words);
    }
    EXPECT_EQ(texts.size(), std::size(kLibraryCauses)) << "two causes share their words";
    for (const DWORD other : {80u, 183u, 1400u, 0x80000000u}) EXPECT_EQ(CCSDErrorText(other), unknown) << other;
    EXPECT_NE(CCSDErrorText(ERROR_SUCCESS), unknown);
}

}  // namespace
