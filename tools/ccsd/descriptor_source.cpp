#include "descriptor_source.h"

#include <cstring>

#include "bounded_input.h"
#include "huereg.h"
#include "model/global_block.h"
#include "text/descriptor_reader.h"
#include "text/store_format.h"
#include "text/store_header.h"

using huereg::kCreatorTag;
using huereg::kDescriptionTag;
using huereg::kHeaderTextMaxLength;
using huereg::kStoreFileLimit;
using huereg::kStoreSignature;
using huereg::kStoreVersion;

namespace ccsd {

namespace {

// Room for a header text and its zero.
constexpr size_t kHeaderBuffer = kHeaderTextMaxLength + 1;

// Keeps what a reading handed out: the record (also a partly read one, which is freed) and
// the header texts, or the result and the last error of a failure.
ReadOutcome keepReading(int32_t result, DWORD lastError, HGLOBAL record, const char *version,
                        const char *creator, const char *description, Descriptor *out) {
    ReadOutcome outcome;
    outcome.code = result;
    if (result != CSD_OK) {
        outcome.lastError = lastError;
        if (record != nullptr) GlobalFree(record);
        return outcome;
    }
    out->record = record;
    out->version = version;
    out->creator = creator;
    out->description = description;
    return outcome;
}

// Which part of a text the reading refused, as the reading of its header lines alone, and
// then of its kind, tell: `readAgain` reads the text again, with a place for the kind or
// none (then only the header lines).
template <typename ReadAgain>
FormatFault findFormatFault(int32_t result, ReadAgain readAgain) {
    if (result == CSD_ERR_FAIL) return FormatFault::Kind;  // a name not in the table
    if (result == CSD_ERR_KIND) return FormatFault::KindAndSpace;
    if (readAgain(false) != CSD_OK) return FormatFault::Header;
    return readAgain(true) == CSD_OK ? FormatFault::Numbers : FormatFault::Kind;
}

}  // namespace

Descriptor::~Descriptor() {
    if (record != nullptr) GlobalFree(record);
}

ReadOutcome readCurrentDescriptor(Descriptor *out) {
    char version[kHeaderBuffer], creator[kHeaderBuffer], description[kHeaderBuffer];
    HGLOBAL record = nullptr;
    SetLastError(ERROR_SUCCESS);  // a cause left from before is not this call's
    const int32_t result = CCSDGetInfo(&record, version, creator, description, nullptr, nullptr);
    const DWORD lastError = GetLastError();
    ReadOutcome outcome =
        keepReading(result, lastError, record, version, creator, description, out);
    if (result != CSD_OK && lastError == ERROR_BAD_FORMAT) {
        // The file may change in between; then the fault found may be the new file's.
        outcome.fault = findFormatFault(result, [](bool withKind) {
            int32_t kind = 0;
            return CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, withKind ? &kind : nullptr,
                               nullptr);
        });
    }
    return outcome;
}

ReadOutcome readDescriptorFile(const std::string &path, Descriptor *out) {
    ReadOutcome failed;
    failed.code = CSD_ERR_IO;
    auto contents = readBoundedInput(path, kStoreFileLimit, "a descriptor", &failed.fileError);
    if (!contents) return failed;
    const bool empty = contents->find_first_not_of(" \t\r\n") == std::string::npos;
    // A body alone gets empty header lines, so that one reading serves both.
    if (contents->rfind(kStoreSignature, 0) != 0) {
        *contents = std::string(kStoreSignature) + kStoreVersion + "\n" + kCreatorTag + "\n" +
                    kDescriptionTag + "\n" + *contents;
    }
    HGLOBAL text;
    void *bytes = huereg::allocateForFilling(contents->size() + 1, &text);
    if (bytes == nullptr) {
        failed.code = CSD_ERR_NOMEM;
        failed.lastError = ERROR_NOT_ENOUGH_MEMORY;
        return failed;
    }
    std::memcpy(bytes, contents->c_str(), contents->size() + 1);
    huereg::finishFilling(text);

    char version[kHeaderBuffer], creator[kHeaderBuffer], description[kHeaderBuffer];
    HGLOBAL record = nullptr;
    const int32_t result =
        readStoreText(text, &record, version, creator, description, nullptr, nullptr);
    // The reading of a loaded text leaves no cause; it is the one that CCSDGetInfo gives.
    const DWORD lastError = result == CSD_OK          ? ERROR_SUCCESS
                            : result == CSD_ERR_NOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                                      : ERROR_BAD_FORMAT;
    ReadOutcome outcome =
        keepReading(result, lastError, record, version, creator, description, out);
    if (lastError == ERROR_BAD_FORMAT) {
        outcome.fault = empty ? FormatFault::Empty : findFormatFault(result, [text](bool withKind) {
            int32_t kind = 0;
            return readStoreText(text, nullptr, nullptr, nullptr, nullptr,
                                 withKind ? &kind : nullptr, nullptr);
        });
    }
    GlobalFree(text);
    return outcome;
}

}  // namespace ccsd
