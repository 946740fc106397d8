#include "descriptor_source.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "huereg.h"
#include "model/global_block.h"
#include "store/store_text.h"
#include "text/store_header.h"

namespace ccsd {

namespace {

// Room for a header text and its zero.
constexpr size_t kHeaderBuffer = kHeaderTextMaxLength + 1;
// Larger files are no descriptors the store could hold.
constexpr std::streamsize kLargestFile = 1 << 20;

// Keeps what a reading handed out: the record (also a partly read one, which is freed) and
// the header texts. Gives the reading's result.
int32_t keepReading(int32_t result, HGLOBAL record, const char *version, const char *creator,
                    const char *description, Descriptor *out) {
    if (result != CSD_OK) {
        if (record != nullptr) GlobalFree(record);
        return result;
    }
    out->record = record;
    out->version = version;
    out->creator = creator;
    out->description = description;
    return CSD_OK;
}

}  // namespace

Descriptor::~Descriptor() {
    if (record != nullptr) GlobalFree(record);
}

int32_t readCurrentDescriptor(Descriptor *out) {
    char version[kHeaderBuffer], creator[kHeaderBuffer], description[kHeaderBuffer];
    HGLOBAL record = nullptr;
    const int32_t result = CCSDGetInfo(&record, version, creator, description, nullptr, nullptr);
    return keepReading(result, record, version, creator, description, out);
}

int32_t readDescriptorFile(const std::string &path, Descriptor *out, std::string *fileError) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *fileError = "cannot open '" + path + "'";
        return CSD_ERR_IO;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    std::string contents = whole.str();
    if (static_cast<std::streamsize>(contents.size()) > kLargestFile) {
        *fileError = "'" + path + "' is too large for a descriptor";
        return CSD_ERR_IO;
    }
    // A body alone gets empty header lines, so that one reading serves both.
    if (contents.rfind(kStoreSignature, 0) != 0) {
        contents = std::string(kStoreSignature) + kStoreVersion + "\n" + kCreatorTag + "\n" +
                   kDescriptionTag + "\n" + contents;
    }
    HGLOBAL text;
    void *bytes = huereg::allocateLocked(contents.size() + 1, &text);
    if (bytes == nullptr) return CSD_ERR_NOMEM;
    std::memcpy(bytes, contents.c_str(), contents.size() + 1);
    GlobalUnlock(text);

    char version[kHeaderBuffer], creator[kHeaderBuffer], description[kHeaderBuffer];
    HGLOBAL record = nullptr;
    const int32_t result = readStoreText(text, &record, version, creator, description, nullptr, nullptr);
    GlobalFree(text);
    return keepReading(result, record, version, creator, description, out);
}

}  // namespace ccsd
