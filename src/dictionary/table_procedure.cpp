#include "dictionary/table_procedure.h"

#include "text/emit.h"
#include "text/emit_length.h"

namespace {

// The procedure is the array of samples, then the code that picks sample i = cvi(x * (n-1))
// when x falls on a sample (x = 1 included, so nothing past the end is read) and otherwise
// interpolates between samples i and i + 1.
constexpr char kEmptyProcedure[] = "{\n} bind\n";
constexpr char kArrayHead[] = "{[\n";
constexpr char kArrayTail[] = "] exch ";
constexpr char kScaleInput[] = " mul dup dup cvi sub dup 0 eq\n";
constexpr char kOnASample[] = "{pop cvi get}\n";
constexpr char kBetweenSamples[] =
    "{exch cvi 3 -1 roll dup 2 index get 4 1 roll exch 1 add get 2 index sub mul add}\n";
constexpr char kProcedureEnd[] = "ifelse} bind\n";

constexpr int32_t kSampleDecimals = 4;
constexpr int32_t kSamplesPerLine = 8;

}  // namespace

extern "C" int32_t renderTableProcedure(char *destination, const double *samples, int32_t n) {
    if (n <= 0) return emitTexts(destination, kEmptyProcedure, "", "");
    char *out = destination;
    out += emitNumberList(out, kArrayHead, "", samples, kSampleDecimals, n, kSamplesPerLine, "\n",
                          kArrayTail);
    out += emitInteger(out, "", n - 1, kScaleInput);
    out += emitTexts(out, kOnASample, kBetweenSamples, kProcedureEnd);
    return static_cast<int32_t>(out - destination);
}

int64_t huereg::tableProcedureLength(const double *samples, int32_t n) {
    if (n <= 0) return textsLength(kEmptyProcedure, "", "");
    const int64_t array = numberListLength(kArrayHead, "", samples, kSampleDecimals, n,
                                           kSamplesPerLine, "\n", kArrayTail);
    if (array < 0) return -1;
    return array + integerLength("", n - 1, kScaleInput) +
           textsLength(kOnASample, kBetweenSamples, kProcedureEnd);
}
