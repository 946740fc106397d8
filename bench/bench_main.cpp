// Runs every benchmark, then prints each row's ratio (ours / baseline, median real times of
// the repetitions) beside its target, and the growth series in bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Row {
    const char *what;
    const char *family;  // "<family>/ours" beside "<family>/baseline"
    double target;
};

constexpr Row kRows[] = {
    {"renderDescriptorText, OneStage 3 x 1024 vs snprintf", "writer", 0.5},
    {"reading that text back vs strtod", "reader", 0.5},
    {"CCSDUpdate, Cryptic/RGBExp vs system calls by hand", "update", 1.3},
    {"CCSDGetInfo vs open, read, close", "getinfo", 1.5},
    {"fitTableGamma, 256 samples vs pow x evaluations", "gamma", 1.2},
    {"mkCSDUsingChromsExps + getRGBChromasGammas vs the same in a malloc'd record", "extract", 1.3},
    {"mkCSDUsingChromsExps + renderDescriptorText vs ICC", "profile", 0.2},
};

struct Measured {
    std::vector<double> times;
    std::vector<double> bytesPerSecond;
    bool failed = false;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// The console output as usual, and every run kept by its name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty() && name.rfind("growth/", 0) == 0)
                name += "/" + run.run_name.args;
            Measured &m = measured[name];
            if (run.error_occurred) m.failed = true;
            m.times.push_back(run.GetAdjustedRealTime());
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) m.bytesPerSecond.push_back(rate->second.value);
        }
    }
    std::map<std::string, Measured> measured;
};

void printRatios(const std::map<std::string, Measured> &measured) {
    std::printf("\n| what | ours / baseline | target | met |\n|---|---|---|---|\n");
    for (const Row &row : kRows) {
        const auto ours = measured.find(std::string(row.family) + "/ours");
        const auto base = measured.find(std::string(row.family) + "/baseline");
        if (ours == measured.end() || base == measured.end()) continue;
        if (ours->second.failed || base->second.failed) {
            std::printf("| %s | failed | <= %.1f | no |\n", row.what, row.target);
            continue;
        }
        const double ratio = median(ours->second.times) / median(base->second.times);
        std::printf("| %s | %.3f | <= %.1f | %s |\n", row.what, ratio, row.target,
                    ratio <= row.target ? "yes" : "NO");
    }
}

void printGrowth(const std::map<std::string, Measured> &measured) {
    std::printf("\n| samples | writer MB/s | reader MB/s |\n|---|---|---|\n");
    std::map<long, std::pair<double, double>> bySamples;
    for (const auto &[name, m] : measured) {
        for (const char *kind : {"growth/writer/", "growth/reader/"}) {
            const std::string prefix = kind;
            if (name.rfind(prefix, 0) != 0) continue;
            const long samples = std::stol(name.substr(prefix.size()));
            auto &entry = bySamples[samples];
            (prefix == "growth/writer/" ? entry.first : entry.second) = median(m.bytesPerSecond);
        }
    }
    for (const auto &[samples, rates] : bySamples)
        std::printf("| %ld | %.1f | %.1f |\n", samples, rates.first / 1e6, rates.second / 1e6);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter.measured);
    printGrowth(reporter.measured);
    return 0;
}
