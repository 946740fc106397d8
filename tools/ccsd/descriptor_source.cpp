#include "descriptor_source.h"

#include <cstring>

#include "bounded_input.h"
#include "huereg.h"
#include "model/global_block.h"
#include "store/store_update.h"
#include "text/descriptor_reader.h"
#include "text/store_header.h"

namespace ccsd {

namespace {

// Room for a header text and its zero.
constexpr size_t kHeaderBuffer = kHeaderTextMaxLength + 1;

// Keeps what a reading handed out: the record (also a partly read one, which is freed) and
// the header texts, or the result and the last error of a failure.
ReadOutcome keepReading(int32_t result, DWORD lastError, HGLOBAL record, const char *version, const char *creator,
                        const char *description, Descriptor *out) {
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
    return keepReading(result, lastError, record, version, creator, description, out);
}

ReadOutcome readDescriptorFile(const std::string &path, Descriptor *out) {
    ReadOutcome failed;
    failed.code = CSD_ERR_IO;
    auto contents = readBoundedInput(path, kStoreFileLimit, "a descriptor", &failed.fileError);
    if (!contents) return failed;
    // A body alone gets empty header lines, so that one reading serves both.
    if (contents->rfind(kStoreSignature, 0) != 0) {
        *contents = std::string(kStoreSignature) + kStoreVersion + "\n" + kCreatorTag + "\n" + kDescriptionTag +
                    "\n" + *contents;
    }
    HGLOBAL text;
    void *bytes = huereg::allocateLocked(contents->size() + 1, &text);
    if (bytes == nullptr) return ReadOutcome{CSD_ERR_NOMEM, ERROR_SUCCESS, {}};
    std::memcpy(bytes, contents->c_str(), contents->size() + 1);
    GlobalUnlock(text);

    char version[kHeaderBuffer], creator[kHeaderBuffer], description[kHeaderBuffer];
    HGLOBAL record = nullptr;
    SetLastError(ERROR_SUCCESS);
    const int32_t result = readStoreText(text, &record, version, creator, description, nullptr, nullptr);
    const DWORD lastError = GetLastError();
    GlobalFree(text);
    return keepReading(result, lastError, record, version, creator, description, out);
}

}  // namespace ccsd
