/*
 * Turns a last-error number into a fixed English sentence by searching one constant table from
 * front to back. The texts are string literals, so a caller may keep the pointer for as long as
 * the library stays loaded and must not free it. The lookup writes nothing and makes no system
 * call, so threads can use it at once and the last error stays as it was. Limits are written into
 * the sentences as plain digits; the assertion below stops the build when one of those constants
 * changes, and the sentences must then be changed with it.
 */
#include "store/error_text.h"

#include "platform/win32api.h"
#include "store/store_paths.h"
#include "text/store_format.h"

// The words name the store's limits as numbers.
static_assert(huereg::kHeaderTextMaxLength == 255 && huereg::kStoreFileLimit == 65536 &&
              kStorePathBufferSize == 256);

namespace {

// One row of the table: a cause and the text for it, which is not copied.
struct CauseWords {
    DWORD cause;
    const char *words;
};

// Each text reads right after every call that leaves its cause, since a caller has only the
// cause to choose it by.
constexpr CauseWords kCauseWords[] = {
    {ERROR_SUCCESS, "no failure"},
    {ERROR_FILE_NOT_FOUND, "the store file or the store folder does not exist"},
    {ERROR_PATH_NOT_FOUND, "the store folder does not exist"},
    {ERROR_TOO_MANY_OPEN_FILES, "the process has as many files open as it may"},
    {ERROR_ACCESS_DENIED, "no permission to read or write the store folder or a file in it"},
    {ERROR_INVALID_HANDLE,
     "a handle given is no block that can be locked, or a descriptor given is no watch"},
    {ERROR_NOT_ENOUGH_MEMORY, "out of memory"},
    {ERROR_BAD_FORMAT,
     "the store file is not a descriptor file, or a record holds what the call does not take "
     "(a kind, space or table size, or a value it cannot use, such as one that is not finite)"},
    {ERROR_WRITE_PROTECT, "the store folder is on a read-only file system"},
    {ERROR_WRITE_FAULT, "writing a file in the store folder failed (an input/output error)"},
    {ERROR_READ_FAULT, "reading the store file failed (an input/output error)"},
    {ERROR_SHARING_VIOLATION,
     "another program holds a file of the store open and shares it with "
     "no one"},
    {ERROR_LOCK_VIOLATION,
     "another update held the update lock for more than 2 seconds, so this one gave up"},
    {ERROR_INVALID_PARAMETER,
     "an argument cannot be used (a creator or description text that is missing, has a line "
     "break or is longer than 255 characters, primaries that give no matrix, or an open "
     "descriptor given as a watch that is none)"},
    {ERROR_DISK_FULL, "no space is left for the store file in the store folder"},
    {ERROR_NOT_LOCKED, "the block is not locked"},
    {ERROR_BAD_PATHNAME, "the store folder's setting is not an absolute path"},
    {ERROR_FILENAME_EXCED_RANGE,
     "the store paths in the store folder would be longer than 254 characters"},
    {ERROR_BAD_FILE_TYPE,
     "a store name in the store folder holds something other than a regular file (a symbolic "
     "link, pipe, socket, device or folder)"},
    {ERROR_FILE_TOO_LARGE, "the store file is too large for a descriptor (65536 bytes or more)"},
    {ERROR_UNTRUSTED_MOUNT_POINT,
     "the store folder can be written by users other than its owner, or belongs to another "
     "user, so it is not used for updates"},
    {ERROR_NOT_ENOUGH_QUOTA,
     "this user has as many inotify instances open, or watches set, as the system allows "
     "(the sysctls fs.inotify.max_user_instances and fs.inotify.max_user_watches)"},
};

}  // namespace

// For example, ERROR_SUCCESS matches the first row and gives "no failure", while
// ERROR_ALREADY_EXISTS has no row and gets the closing sentence.
extern "C" const char *CCSDErrorText(uint32_t cause) {
    // The first match wins, so a second row for the same cause would never be reached: a cause
    // left by several calls needs one text that fits them all.
    for (const CauseWords &entry : kCauseWords)
        if (entry.cause == cause) return entry.words;
    // Keeps the result non-null for an unlisted number. The text does not contain the number, so a
    // caller that wants it shown must print it.
    return "a cause that this library does not leave";
}
