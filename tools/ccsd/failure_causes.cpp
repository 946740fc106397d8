#include "failure_causes.h"

#include <climits>

#include "huereg.h"
#include "shown_names.h"
#include "store/error_text.h"
#include "text/store_format.h"
#include "text/store_header.h"

using huereg::kHeaderTextMaxLength;
using huereg::kStoreFileLimit;

namespace ccsd {

namespace {

// In the texts, {folder} stands for the store folder, {file} for the file read (the store
// file for updates), {lock} for the update lock, {setting} for what sets the store folder,
// {descriptor} for the descriptor an update stores, {component} for a component of the
// store folder's path that keeps updates out, and {longest text} and {largest file} for the
// store's limits.
//
// The words of a cause are the library's (CCSDErrorText), with its places named; a cause
// has texts of its own here only where the call that failed says more than the cause alone.
struct Cause {
    DWORD lastError;
    const char *current;  // by CCSDGetInfo; null: the library's words
    const char *file;     // by the reading of the user's file; null: the text of CCSDGetInfo
    const char *update;   // by CCSDUpdate; null: the text of CCSDGetInfo
};

constexpr Cause kCauses[] = {
    {ERROR_FILE_NOT_FOUND, "no current descriptor: {file} does not exist", "{file} does not exist",
     "{folder} or a file of the store in it does not exist"},
    {ERROR_ACCESS_DENIED, "no permission to read {file}", nullptr,
     "no permission to write {folder} or a file in it"},
    {ERROR_INVALID_HANDLE, "the descriptor's record is no block that can be locked", nullptr,
     nullptr},
    {ERROR_NOT_ENOUGH_MEMORY, "out of memory while reading {file}", nullptr,
     "out of memory while storing {descriptor}"},
    {ERROR_BAD_FORMAT, "{file} is not a descriptor file", nullptr,
     "{descriptor} holds what the store cannot write (a kind, space or table size it does not "
     "take, or a value such as a negative one)"},
    {ERROR_SHARING_VIOLATION, "another program holds {file} open and shares it with no one",
     nullptr, "another update holds {lock}"},
    {ERROR_INVALID_PARAMETER, nullptr, nullptr,
     "the creator or description text cannot be stored (missing, with a line break, or longer "
     "than {longest text} characters)"},
    {ERROR_BAD_FILE_TYPE,
     "{file} is not a regular file (a symbolic link, pipe, socket, device or folder is there)",
     nullptr,
     "a store name in {folder} holds something other than a regular file (a symbolic link, "
     "pipe, socket, device or folder)"},
    {ERROR_FILE_TOO_LARGE, nullptr, nullptr,
     "{descriptor} would make {file} too large ({largest file} bytes or more, which no reader "
     "takes)"},
};

// The places the library's words name, as the texts above write them: the longer name that
// begins with a shorter one first.
struct NamedPlace {
    const char *words;
    const char *placeholder;
};
constexpr NamedPlace kNamedPlaces[] = {
    {"the store folder's setting", "{setting}"},
    {"the store folder", "{folder}"},
    {"the store file", "{file}"},
    {"the update lock", "{lock}"},
};

// A store folder that cannot be had at all: nothing says where it is.
#ifdef _WIN32
constexpr char kNoFolder[] = "the Windows directory cannot be had";
#else
constexpr char kNoFolder[] =
    "the store folder cannot be found: none of HUEREG_STORE_DIR, WINDIR, XDG_DATA_HOME and HOME is "
    "set";
#endif

// A text refused as no descriptor, by the part that failed.
const char *formatFaultText(FormatFault fault) {
    switch (fault) {
        case FormatFault::Empty:
            return "{file} is not a descriptor file: it is empty";
        case FormatFault::Header:
            return "{file} is not a descriptor file: it does not begin with the store's three "
                   "header lines";
        case FormatFault::Kind:
            return "{file} is not a descriptor file: it names no known kind (Cryptic, OneStage or "
                   "TwoStage)";
        case FormatFault::KindAndSpace:
            return "{file} is not a descriptor file: its kind and space make no descriptor";
        case FormatFault::Numbers:
            return "{file} is not a descriptor file: a number of its body is malformed or missing";
        case FormatFault::NotFound:
            break;
    }
    return nullptr;
}

// What the result code tells when the last error names no cause; kAnyCode ends a call's rows.
constexpr int32_t kAnyCode = INT32_MIN;

struct Fallback {
    LibraryCall call;
    int32_t code;
    const char *text;
};

constexpr Fallback kFallbacks[] = {
    {LibraryCall::ReadCurrent, CSD_ERR_IO, "{file} cannot be read as a descriptor"},
    {LibraryCall::ReadCurrent, CSD_ERR_FAIL, "the store file's path in {folder} cannot be built"},
    {LibraryCall::ReadCurrent, CSD_ERR_KIND,
     "the kind and space of {file} cannot be read into a record"},
    {LibraryCall::ReadCurrent, CSD_ERR_NOMEM, "out of memory while reading {file}"},
    {LibraryCall::ReadCurrent, kAnyCode, "the descriptor in {file} cannot be read"},
    {LibraryCall::ReadFile, CSD_ERR_IO, "{file} cannot be read as a descriptor"},
    {LibraryCall::ReadFile, CSD_ERR_FAIL, "{file} names a kind that is not known"},
    {LibraryCall::ReadFile, CSD_ERR_KIND,
     "the kind and space of {file} cannot be read into a record"},
    {LibraryCall::ReadFile, CSD_ERR_NOMEM, "out of memory while reading {file}"},
    {LibraryCall::ReadFile, kAnyCode, "the descriptor in {file} cannot be read"},
    {LibraryCall::Update, CSD_ERR_FAIL, "{descriptor} cannot be stored in {folder}"},
    {LibraryCall::Update, CSD_ERR_IO, "writing the store's files in {folder} failed"},
    {LibraryCall::Update, CSD_ERR_HANDLE, "the descriptor cannot be accessed"},
    {LibraryCall::Update, kAnyCode,
     "{descriptor} cannot be stored in {folder} (an unexpected failure)"},
};

void replaceAll(std::string *text, const std::string &name, const std::string &value) {
    for (size_t at = text->find(name); at != std::string::npos;
         at = text->find(name, at + value.size()))
        text->replace(at, name.size(), value);
}

// No cause of the library's: the words it gives for such a value tell the others from it.
constexpr DWORD kNoCause = 0xFFFFFFFFu;

// The library's words for a cause it leaves, its places as placeholders; empty for a value
// that is no such cause.
std::string libraryWords(DWORD lastError) {
    if (lastError == ERROR_SUCCESS) return "";
    std::string words = CCSDErrorText(lastError);
    if (words == CCSDErrorText(kNoCause)) return "";
    for (const NamedPlace &place : kNamedPlaces) replaceAll(&words, place.words, place.placeholder);
    return words;
}

std::string causeText(LibraryCall call, int32_t code, DWORD lastError, const CallPlaces &places,
                      FormatFault fault) {
    if (lastError == ERROR_PATH_NOT_FOUND && places.storeFolder.empty()) return kNoFolder;
    if (lastError == ERROR_UNTRUSTED_MOUNT_POINT && !places.untrusted.empty())
        return "{component}, on the way to {folder}, belongs to another user or can be written "
               "by users other than its owner, so the store folder is not used for updates";
    if (lastError == ERROR_BAD_FORMAT && call != LibraryCall::Update &&
        fault != FormatFault::NotFound)
        return formatFaultText(fault);
    for (const Cause &cause : kCauses) {
        if (cause.lastError != lastError) continue;
        const char *own = call == LibraryCall::ReadFile ? cause.file
                          : call == LibraryCall::Update ? cause.update
                                                        : nullptr;
        if (own != nullptr) return own;
        if (cause.current != nullptr) return cause.current;
        break;
    }
    if (std::string words = libraryWords(lastError); !words.empty()) return words;
    for (const Fallback &fallback : kFallbacks)
        if (fallback.call == call && (fallback.code == code || fallback.code == kAnyCode))
            return fallback.text;
    return "";  // not reached: every call ends with a kAnyCode row
}

std::string named(const char *what, const std::string &path) {
    return path.empty() ? what : std::string(what) + " " + path;
}

}  // namespace

std::string failureCause(LibraryCall call, int32_t code, DWORD lastError, const CallPlaces &places,
                         FormatFault fault) {
    std::string text = causeText(call, code, lastError, places, fault);
    replaceAll(&text, "{folder}", named("the store folder", places.storeFolder));
    replaceAll(&text, "{file}",
               call == LibraryCall::ReadFile ? shownInput(places.file)
                                             : named("the store file", places.file));
    replaceAll(&text, "{lock}", named("the update lock", places.lock));
    replaceAll(&text, "{component}", places.untrusted);
    replaceAll(&text, "{setting}",
               places.setting.empty() ? "the store folder's setting"
                                      : "the store folder setting " + places.setting);
    replaceAll(&text, "{descriptor}",
               places.source.empty() ? "the descriptor"
                                     : "the descriptor of " + shownInput(places.source));
    replaceAll(&text, "{longest text}", std::to_string(kHeaderTextMaxLength));
    replaceAll(&text, "{largest file}", std::to_string(kStoreFileLimit));
    return text;
}

}  // namespace ccsd
