#include "text/descriptor_reader.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "huereg.h"
#include "model/csd_names.h"
#include "model/csd_record.h"
#include "model/global_block.h"
#include "text/text_scan.h"

using huereg::charactersLeft;
using huereg::charAt;
using huereg::endsLine;
using huereg::isTextDigit;
using huereg::kCreatorTag;
using huereg::kDescriptionTag;
using huereg::kHeaderTextMaxLength;
using huereg::kMaxTableChannels;
using huereg::kRecordFixedBytes;
using huereg::kStoreSignature;
using huereg::recordSamples;
using huereg::skipWhitespace;
using huereg::TextView;

namespace {

static_assert(sizeof kStoreSignature - 1 == 39);

constexpr int32_t kNoName = -1;
constexpr int32_t kMalformedNumber = -1;

// Runs one step on the text in its block; a null handle, or one that is not a block's,
// gives the step an empty text.
template <typename Step>
int32_t withText(HGLOBAL text, Step step) {
    TextView view{nullptr, 0};
    if (text == nullptr) return step(view);
    const huereg::BlockAccess block(text);
    if (block.data() != nullptr) {
        const SIZE_T size = block.size();
        view.bytes = static_cast<char *>(block.data());
        view.size = size > static_cast<SIZE_T>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
    }
    return step(view);
}

// True when the block ends with a zero: then every scan from inside it that stops at a zero
// stays inside it, and needs no bound on each character. A loaded store text always ends so.
bool endsWithZero(const TextView &text, int32_t position) {
    return position >= 0 && position < text.size && text.bytes[text.size - 1] == '\0';
}

// The header text at `at` up to CR, LF or the end of the text, copied (at most
// kHeaderTextMaxLength characters and a zero) to `out` when it is given; gives where it ends.
int32_t copyHeaderText(const TextView &text, int32_t at, char *out) {
    int32_t end = at;
    if (endsWithZero(text, at)) {
        // Header texts are short: a loop ends them sooner than a call that scans for a set.
        while (!endsLine(static_cast<unsigned char>(text.bytes[end]))) ++end;
    } else {
        while (!endsLine(charAt(text, end))) ++end;
    }
    if (out != nullptr) {
        const int32_t length = end - at < kHeaderTextMaxLength ? end - at : kHeaderTextMaxLength;
        if (length > 0) std::memcpy(out, text.bytes + at, static_cast<size_t>(length));
        out[length] = '\0';
    }
    return end;
}

// A header line: `prefix` byte for byte, then its text up to CR, LF or the end of the text.
int32_t readPrefixedLine(const TextView &text, int32_t &position, const char *prefix, char *out) {
    int32_t at = position;
    if (endsWithZero(text, at)) {
        // The text ends at its zero, which no prefix holds: a text too short for the prefix
        // differs from it.
        const size_t length = std::strlen(prefix);
        if (static_cast<size_t>(text.size - at) < length ||
            std::memcmp(text.bytes + at, prefix, length) != 0)
            return CSD_ERR_IO;
        at += static_cast<int32_t>(length);
    } else {
        for (const char *p = prefix; *p != '\0'; ++p, ++at) {
            if (charAt(text, at) != static_cast<unsigned char>(*p)) return CSD_ERR_IO;
        }
    }
    position = copyHeaderText(text, at, out);
    skipWhitespace(text, position);
    return CSD_OK;
}

int32_t readName(const TextView &text, int32_t &position) {
    int32_t end = position;
    while (!endsLine(charAt(text, end)) && charAt(text, end) != ' ') ++end;
    const bool endsText = charAt(text, end) == 0;
    if (!endsText) text.bytes[end] = '\0';  // the name stands alone, in place
    const int32_t code =
        huereg::nameCodeOf(text.bytes + position, static_cast<size_t>(end - position));
    position = endsText ? end : end + 1;
    skipWhitespace(text, position);
    return code;
}

int32_t readSizes(const TextView &text, int32_t &position, int32_t kind, int32_t *sizes) {
    const int count = kind == CSD_KIND_ONESTAGE ? 3 : kind == CSD_KIND_TWOSTAGE ? 6 : 0;
    int64_t sum = 0;
    bool tooLarge = false;
    for (int i = 0; i < count; ++i) {
        // Read by value, so leading zeros cost nothing; once past the int32 range the value
        // stops growing (it fits an int64 then) and the digits are still consumed.
        int64_t value = 0;
        for (unsigned char c; isTextDigit(c = charAt(text, position)); ++position) {
            if (value <= INT32_MAX) value = value * 10 + (c - '0');
        }
        if (value > INT32_MAX) {  // stored as the largest size, and refused below
            tooLarge = true;
            value = INT32_MAX;
        }
        sizes[i] = static_cast<int32_t>(value);
        sum += value;  // no size is negative: the reader reads no sign
        skipWhitespace(text, position);
    }
    if (tooLarge || sum > INT32_MAX) return CSD_ERR_IO;
    return static_cast<int32_t>(sum);
}

// The numbers as read through `peek`, which gives the character at an offset.
template <typename Peek>
int32_t readNumbersWith(Peek peek, int32_t &position, int32_t count, double *values) {
    int32_t at = position;
    for (int32_t i = 0; i < count; ++i) {
        double value = 0.0;
        unsigned char c;
        for (; isTextDigit(c = peek(at)); ++at) value = huereg::appendIntegerDigit(value, c);
        values[i] = value;
        if (c != '.') {
            position = at;
            return kMalformedNumber;
        }
        ++at;
        double weight = huereg::kFirstFractionWeight;
        for (; isTextDigit(c = peek(at)); ++at) {
            value = huereg::appendFractionDigit(value, weight, c);
            weight = huereg::nextFractionWeight(weight);
        }
        values[i] = value;
        // Digits beyond the largest double sum to infinity, which no writer gives and no
        // caller can use: such a number is malformed.
        if (!std::isfinite(value)) {
            position = at;
            return kMalformedNumber;
        }
        while (huereg::isTextWhitespace(peek(at))) ++at;
    }
    position = at;
    return CSD_OK;
}

int32_t readNumbers(const TextView &text, int32_t &position, int32_t count, double *values) {
    // Every scan of digits, a point and whitespace stops at a zero.
    if (endsWithZero(text, position)) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.bytes);
        return readNumbersWith([bytes](int32_t at) { return bytes[at]; }, position, count, values);
    }
    return readNumbersWith([&text](int32_t at) { return charAt(text, at); }, position, count,
                           values);
}

// A field of a record and the count of numbers it takes.
struct NumberField {
    double *values;
    int32_t count;
};

// Reads the fields in order; CSD_ERR_IO at the first malformed number.
int32_t readFields(const TextView &text, int32_t &position,
                   std::initializer_list<NumberField> fields) {
    for (const NumberField &field : fields) {
        if (readNumbers(text, position, field.count, field.values) != CSD_OK) return CSD_ERR_IO;
    }
    return CSD_OK;
}

// A new record block to fill, its handle in *record at once; null (and null in *record) when
// there is no memory for it. The block starts zeroed, so that the fields a body does not
// hold are 0 and never old heap bytes.
CSDRecord *allocateRecord(HGLOBAL *record, SIZE_T bytes) {
    return static_cast<CSDRecord *>(huereg::allocateForFilling(bytes, record, GMEM_ZEROINIT));
}

int32_t readCrypticFields(const TextView &text, int32_t &position, CSDRecord &csd) {
    switch (csd.space) {
        case CSD_SPACE_RGBEXP:
            return readFields(
                text, position,
                {{csd.whitePoint, 3}, {csd.blackPoint, 3}, {csd.matrixLMN, 9}, {csd.exponents, 3}});
        case CSD_SPACE_CIEXYZ:
        case CSD_SPACE_CIELAB:
            return readFields(text, position, {{csd.whitePoint, 3}, {csd.blackPoint, 3}});
        default:
            return CSD_ERR_KIND;
    }
}

// The samples need at least one character each (a point), so a count beyond the characters
// left cannot be met; refusing it first keeps a short text from asking for a huge block.
bool samplesFitText(const TextView &text, int32_t position, int32_t samples) {
    return samples <= charactersLeft(text, position);
}

int32_t readCrypticRecord(const TextView &text, int32_t &position, HGLOBAL *record, int32_t kind,
                          int32_t space) {
    CSDRecord *csd = allocateRecord(record, kRecordFixedBytes);
    if (csd == nullptr) return CSD_ERR_NOMEM;
    csd->kind = kind;
    csd->space = space;
    const int32_t result = readCrypticFields(text, position, *csd);
    huereg::finishFilling(*record);
    return result;
}

int32_t readTableRecord(const TextView &text, int32_t &position, HGLOBAL *record, int32_t kind,
                        int32_t space) {
    int32_t sizes[kMaxTableChannels] = {};
    const int32_t samples = readSizes(text, position, kind, sizes);
    if (samples < 0 || !samplesFitText(text, position, samples)) return CSD_ERR_IO;
    const int64_t bytes =
        static_cast<int64_t>(kRecordFixedBytes) + static_cast<int64_t>(sizeof(double)) * samples;
    if (bytes > INT32_MAX) return CSD_ERR_IO;

    CSDRecord *csd = allocateRecord(record, static_cast<SIZE_T>(bytes));
    if (csd == nullptr) return CSD_ERR_NOMEM;
    csd->kind = kind;
    csd->space = space;
    for (int c = 0; c < 3; ++c) csd->lmnTableSizes[c] = sizes[c];
    int32_t result = readFields(text, position,
                                {{csd->whitePoint, 3}, {csd->blackPoint, 3}, {csd->matrixLMN, 9}});
    if (result == CSD_OK && kind == CSD_KIND_TWOSTAGE) {
        for (int c = 0; c < 3; ++c) csd->abcTableSizes[c] = sizes[3 + c];
        result = readFields(text, position, {{csd->matrixABC, 9}});
    }
    if (result == CSD_OK) result = readFields(text, position, {{recordSamples(csd), samples}});
    huereg::finishFilling(*record);
    return result;
}

// The body's two names, then what the caller asked for: a record of the kind named, or the
// two codes. The choice of body by kind is the writer's choice of sections, read back.
int32_t readBody(const TextView &text, int32_t &position, HGLOBAL *record, int32_t *kind,
                 int32_t *space) {
    const int32_t kindCode = readName(text, position);
    if (kindCode == kNoName) return CSD_ERR_FAIL;
    int32_t spaceCode = readName(text, position);
    if (spaceCode == kNoName) spaceCode = CSD_SPACE_UNKNOWN;

    if (record == nullptr) {
        *kind = kindCode;
        if (space != nullptr) *space = spaceCode;
        return CSD_OK;
    }
    switch (kindCode) {
        case CSD_KIND_CRYPTIC:
            if (spaceCode == CSD_SPACE_UNKNOWN) return CSD_ERR_KIND;
            return readCrypticRecord(text, position, record, kindCode, spaceCode);
        case CSD_KIND_ONESTAGE:
        case CSD_KIND_TWOSTAGE:
            return readTableRecord(text, position, record, kindCode, spaceCode);
        default:
            return CSD_ERR_KIND;  // the body began with a space name
    }
}

int32_t readWholeText(const TextView &text, HGLOBAL *record, char *version, char *creator,
                      char *description, int32_t *kind, int32_t *space) {
    int32_t position = 0;
    int32_t result = readPrefixedLine(text, position, kStoreSignature, version);
    if (result == CSD_OK) result = readPrefixedLine(text, position, kCreatorTag, creator);
    if (result == CSD_OK) result = readPrefixedLine(text, position, kDescriptionTag, description);
    if (result != CSD_OK || (record == nullptr && kind == nullptr)) return result;
    return readBody(text, position, record, kind, space);
}

}  // namespace

extern "C" int32_t readSignatureLine(HGLOBAL text, int32_t *position, char *version) {
    return withText(text, [&](const TextView &view) {
        return readPrefixedLine(view, *position, kStoreSignature, version);
    });
}

extern "C" int32_t readTaggedLine(HGLOBAL text, int32_t *position, const char *tag, char *out) {
    return withText(
        text, [&](const TextView &view) { return readPrefixedLine(view, *position, tag, out); });
}

extern "C" int32_t readNameToken(HGLOBAL text, int32_t *position) {
    return withText(text, [&](const TextView &view) { return readName(view, *position); });
}

extern "C" int32_t readTableSizes(HGLOBAL text, int32_t *position, int32_t kind, int32_t *sizes) {
    return withText(text,
                    [&](const TextView &view) { return readSizes(view, *position, kind, sizes); });
}

extern "C" int32_t readDecimals(HGLOBAL text, int32_t *position, int32_t count, double *values) {
    return withText(
        text, [&](const TextView &view) { return readNumbers(view, *position, count, values); });
}

extern "C" int32_t readCrypticBody(HGLOBAL text, int32_t *position, HGLOBAL *record, int32_t kind,
                                   int32_t space) {
    return withText(text, [&](const TextView &view) {
        return readCrypticRecord(view, *position, record, kind, space);
    });
}

extern "C" int32_t readTableBody(HGLOBAL text, int32_t *position, HGLOBAL *record, int32_t kind,
                                 int32_t space) {
    return withText(text, [&](const TextView &view) {
        return readTableRecord(view, *position, record, kind, space);
    });
}

extern "C" int32_t readStoreText(HGLOBAL text, HGLOBAL *record, char *version, char *creator,
                                 char *description, int32_t *kind, int32_t *space) {
    return withText(text, [&](const TextView &view) {
        return readWholeText(view, record, version, creator, description, kind, space);
    });
}

extern "C" int32_t readStoreBytes(char *bytes, int32_t size, HGLOBAL *record, char *version,
                                  char *creator, char *description, int32_t *kind, int32_t *space) {
    const TextView view{bytes, bytes != nullptr && size > 0 ? size : 0};
    return readWholeText(view, record, version, creator, description, kind, space);
}

extern "C" int32_t freeStoreText(HGLOBAL text) {
    GlobalFree(text);
    return CSD_OK;
}
