#include "failure_causes.h"

#include <climits>

#include "huereg.h"

// Causes that the host layer or older Windows headers may not name yet.
#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif
#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19L
#endif
#ifndef ERROR_LOCK_VIOLATION
#define ERROR_LOCK_VIOLATION 33L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_BAD_FILE_TYPE
#define ERROR_BAD_FILE_TYPE 222L
#endif
#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif
#ifndef ERROR_UNTRUSTED_MOUNT_POINT
#define ERROR_UNTRUSTED_MOUNT_POINT 448L
#endif

namespace ccsd {

namespace {

#ifdef _WIN32
#define CCSD_DIRECTORY_SETTING "the Windows directory"
#else
#define CCSD_DIRECTORY_SETTING "WINDIR"
#endif

// In the texts, {folder} stands for the store folder and {file} for the file read.
struct Cause {
    DWORD lastError;
    const char *reading;   // by CCSDGetInfo, or the reading of the user's file
    const char *updating;  // by CCSDUpdate; null: the reading's text
};

constexpr Cause kCauses[] = {
    {ERROR_FILE_NOT_FOUND, "no current descriptor: {file} does not exist",
     "{folder} or a file of the store in it does not exist"},
    {ERROR_PATH_NOT_FOUND, "{folder} does not exist, or the Windows directory cannot be had",
     nullptr},
    {ERROR_ACCESS_DENIED, "no permission to read {file}",
     "no permission to write {folder} or a file in it"},
    {ERROR_INVALID_HANDLE, "the descriptor's record is no block that can be locked", nullptr},
    {ERROR_NOT_ENOUGH_MEMORY, "out of memory", nullptr},
    {ERROR_BAD_FORMAT,
     "{file} is not a descriptor file: its signature, tags, names or numbers are wrong",
     "the descriptor holds what the store cannot write (a kind, space or table size it does "
     "not take, or a value such as a negative one)"},
    {ERROR_WRITE_PROTECT, "{folder} is on a read-only file system", nullptr},
    {ERROR_WRITE_FAULT, "writing a file in {folder} failed (an input/output error)", nullptr},
    {ERROR_READ_FAULT, "reading {file} failed (an input/output error)", nullptr},
    {ERROR_SHARING_VIOLATION, "another update holds the store's update lock", nullptr},
    {ERROR_LOCK_VIOLATION,
     "another update held the store's update lock for more than 2 seconds, so this one gave up",
     nullptr},
    {ERROR_INVALID_PARAMETER,
     "the creator or description text cannot be stored (missing, with a line break, or longer "
     "than 255 characters)",
     nullptr},
    {ERROR_DISK_FULL, "no space is left for the store file in {folder}", nullptr},
    {ERROR_BAD_PATHNAME,
     "{folder} is not an absolute path (" CCSD_DIRECTORY_SETTING " must be one)", nullptr},
    {ERROR_FILENAME_EXCED_RANGE, "the store paths in {folder} would be longer than 254 characters",
     nullptr},
    {ERROR_BAD_FILE_TYPE,
     "{file} is not a regular file (a symbolic link, pipe, socket, device or folder is there)",
     "a store name in {folder} holds something other than a regular file (a symbolic link, "
     "pipe, socket, device or folder)"},
    {ERROR_FILE_TOO_LARGE, "{file} is too large for a descriptor (65536 bytes or more)",
     "the descriptor's store file would be too large (65536 bytes or more, which no reader takes)"},
    {ERROR_UNTRUSTED_MOUNT_POINT,
     "{folder} can be written by users other than its owner, or belongs to another user, so it "
     "is not used for updates",
     nullptr},
};

// What the result code tells when the last error names no cause; kAnyCode ends a call's rows.
constexpr int32_t kAnyCode = INT32_MIN;

struct Fallback {
    LibraryCall call;
    int32_t code;
    const char *text;
};

constexpr Fallback kFallbacks[] = {
    {LibraryCall::ReadCurrent, CSD_ERR_IO, "no current descriptor, or it is not a descriptor file"},
    {LibraryCall::ReadCurrent, CSD_ERR_FAIL,
     "the descriptor names a kind that is not known, or its place cannot be found"},
    {LibraryCall::ReadCurrent, CSD_ERR_KIND,
     "the descriptor's kind and space cannot be read into a record"},
    {LibraryCall::ReadCurrent, CSD_ERR_NOMEM, "out of memory"},
    {LibraryCall::ReadCurrent, kAnyCode, "the descriptor cannot be read"},
    {LibraryCall::ReadFile, CSD_ERR_IO, "{file} is not a descriptor file"},
    {LibraryCall::ReadFile, CSD_ERR_FAIL, "{file} names a kind that is not known"},
    {LibraryCall::ReadFile, CSD_ERR_KIND,
     "the kind and space of {file} cannot be read into a record"},
    {LibraryCall::ReadFile, CSD_ERR_NOMEM, "out of memory"},
    {LibraryCall::ReadFile, kAnyCode, "{file} cannot be read as a descriptor"},
    {LibraryCall::Update, CSD_ERR_FAIL,
     "the descriptor cannot be stored (a value it holds cannot be written, such as a negative one, "
     "the file would be too large, or the store folder cannot be written)"},
    {LibraryCall::Update, CSD_ERR_IO, "writing the store file failed"},
    {LibraryCall::Update, CSD_ERR_HANDLE, "the descriptor cannot be accessed"},
    {LibraryCall::Update, kAnyCode, "the descriptor cannot be stored"},
};

const char *causeText(LibraryCall call, int32_t code, DWORD lastError) {
    for (const Cause &cause : kCauses) {
        if (cause.lastError != lastError) continue;
        return call == LibraryCall::Update && cause.updating != nullptr ? cause.updating
                                                                        : cause.reading;
    }
    for (const Fallback &fallback : kFallbacks)
        if (fallback.call == call && (fallback.code == code || fallback.code == kAnyCode))
            return fallback.text;
    return "";  // not reached: every call ends with a kAnyCode row
}

void replaceAll(std::string *text, const std::string &name, const std::string &value) {
    for (size_t at = text->find(name); at != std::string::npos;
         at = text->find(name, at + value.size()))
        text->replace(at, name.size(), value);
}

std::string named(const char *what, const std::string &path) {
    return path.empty() ? what : std::string(what) + " " + path;
}

}  // namespace

std::string failureCause(LibraryCall call, int32_t code, DWORD lastError,
                         const CallPlaces &places) {
    std::string text = causeText(call, code, lastError);
    replaceAll(&text, "{folder}", named("the store folder", places.storeFolder));
    replaceAll(&text, "{file}",
               call == LibraryCall::ReadFile ? "'" + places.file + "'"
                                             : named("the store file", places.file));
    return text;
}

}  // namespace ccsd
