// The store files' places: the Windows directory joined with a store file name.
#pragma once

#include <cstdint>

extern "C" {

// Room of a store path buffer, its zero included; a path has at most 254 characters.
inline constexpr int32_t kStorePathBufferSize = 256;

// The current descriptor and the temporary file of an update, in the Windows directory.
inline constexpr char kCurrentStoreName[] = "\\CColorSD";
inline constexpr char kTemporaryStoreName[] = "\\tempCCSD";
// Held open exclusively by the update that owns the temporary file, so that updates of
// several processes and threads take turns instead of writing into one another's temporary
// file.
inline constexpr char kUpdateLockName[] = "\\CCSDlock";

// Room of the Windows directory, its zero included, as GetWindowsDirectoryA is asked for it.
inline constexpr int32_t kStoreDirectoryBufferSize = 248;

// The store folder and its three paths in one call, built once and kept on the caller's
// stack.
struct StorePaths {
    char directory[kStoreDirectoryBufferSize];
    char current[kStorePathBufferSize];
    char temporary[kStorePathBufferSize];
    char lock[kStorePathBufferSize];
};

// Writes the Windows directory followed by `fileName` into `buffer` (256 characters);
// after a directory that already ends in a separator (a root such as C:\ or /) the name's
// leading backslash is dropped. Gives
// CSD_OK, or CSD_ERR_FAIL when the directory cannot be had (the last error says why) or the
// path would not fit (ERROR_FILENAME_EXCED_RANGE).
int32_t buildStorePath(char *buffer, const char *fileName);

// The three store paths in the Windows directory, asked for once. CSD_OK or CSD_ERR_FAIL, as
// buildStorePath.
int32_t buildStorePaths(StorePaths *paths);

// The three store paths in `directory` (at most 247 characters), by the same rule.
int32_t buildStorePathsIn(const char *directory, StorePaths *paths);

}  // extern "C"
