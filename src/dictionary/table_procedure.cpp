#include "dictionary/table_procedure.h"

#include "text/store_format.h"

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

}  // namespace

void huereg::planTableProcedure(TextPlan &plan, const double *samples, int32_t n) {
    if (n <= 0) {
        planTexts(plan, kEmptyProcedure);
        return;
    }
    planSamples(plan, {kArrayHead, "", samples, huereg::kSampleDecimals, n, huereg::kSamplesPerLine,
                       "\n", kArrayTail});
    planInteger(plan, "", n - 1, kScaleInput);
    planTexts(plan, kOnASample, kBetweenSamples, kProcedureEnd);
}

extern "C" int32_t renderTableProcedure(char *destination, const double *samples, int32_t n) {
    huereg::TextPlan plan;
    huereg::planTableProcedure(plan, samples, n);
    return huereg::writePlan(plan, destination);
}

int64_t huereg::tableProcedureLength(const double *samples, int32_t n) {
    TextPlan plan;
    planTableProcedure(plan, samples, n);
    return measurePlan(plan);
}
