// Runs every benchmark, then prints each row's ratio (ours / baseline, median real times of
// the repetitions) beside its target, the growth series in nanoseconds a sample, and the
// readings a second of threads and of processes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct Row {
    const char *what;
    const char *family;  // "<family>/ours" beside "<family>/baseline"
    double target;
};

constexpr Row kRows[] = {
    {"renderDescriptorText, OneStage 3 x 1024 vs a fixed-point writer", "writer", 1.5},
    {"renderDescriptorText, OneStage 3 x 1024 vs snprintf", "writer-snprintf", 0.5},
    {"reading that text back vs strtod", "reader", 0.2},
    {"CCSDUpdate, Cryptic/RGBExp vs lock, write, fsync, rename, folder fsync", "update", 1.05},
    {"CCSDGetInfo, Cryptic/RGBExp vs open, read, close", "getinfo", 1.15},
    {"fitTableGamma, 256 samples vs pow x evaluations", "gamma", 1.2},
    {"mkCSDUsingChromsExps + getRGBChromasGammas vs the same in a malloc'd record", "extract", 1.3},
    {"mkCSDUsingChromsExps + renderDescriptorText vs ICC", "profile", 0.2},
};

struct Measured {
    std::vector<double> times;
    std::vector<double> nanoseconds;  // the real times again, whatever unit the run used
    std::map<std::string, std::vector<double>> counters;
    bool failed = false;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// Series whose runs are kept apart by their argument ("growth/update/16").
bool isSeries(const std::string &name) {
    return name.rfind("growth/", 0) == 0 || name.rfind("reads/", 0) == 0;
}

// The console output as usual, and every run kept by its name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty() && isSeries(name)) name += "/" + run.run_name.args;
            Measured &m = measured[name];
            if (run.error_occurred) m.failed = true;
            m.times.push_back(run.GetAdjustedRealTime());
            m.nanoseconds.push_back(run.GetAdjustedRealTime() * 1e9 /
                                    benchmark::GetTimeUnitMultiplier(run.time_unit));
            for (const auto &[counter, value] : run.counters)
                m.counters[counter].push_back(value.value);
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
            std::printf("| %s | failed | <= %.2f | no |\n", row.what, row.target);
            continue;
        }
        const double ratio = median(ours->second.times) / median(base->second.times);
        std::printf("| %s | %.3f | <= %.2f | %s |\n", row.what, ratio, row.target,
                    ratio <= row.target ? "yes" : "NO");
    }
}

// The number after a series' prefix ("growth/update/16" gives 16), or -1 for another name.
long seriesArgument(const std::string &name, const std::string &prefix) {
    if (name.rfind(prefix, 0) != 0) return -1;
    const std::string rest = name.substr(prefix.size());
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(rest);
}

// The arguments that any of the series has a run for, in order.
std::set<long> seriesArguments(const std::map<std::string, Measured> &measured,
                               std::initializer_list<std::string> prefixes) {
    std::set<long> arguments;
    for (const auto &entry : measured) {
        for (const std::string &prefix : prefixes) {
            const long argument = seriesArgument(entry.first, prefix);
            if (argument >= 0) arguments.insert(argument);
        }
    }
    return arguments;
}

// The median of a run's counter, or nothing when the run or the counter is missing or the
// run failed.
std::optional<double> medianCounter(const std::map<std::string, Measured> &measured,
                                    const std::string &name, const char *counter) {
    const auto run = measured.find(name);
    if (run == measured.end() || run->second.failed) return std::nullopt;
    const auto values = run->second.counters.find(counter);
    if (values == run->second.counters.end() || values->second.empty()) return std::nullopt;
    return median(values->second);
}

// A table cell: the value with the given decimals; "failed" for a run that failed, "-" for
// a run or counter that is missing.
std::string cell(const std::map<std::string, Measured> &measured, const std::string &name,
                 std::optional<double> value, int decimals) {
    const auto run = measured.find(name);
    if (run != measured.end() && run->second.failed) return "failed";
    if (!value) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

// Median real time a sample of one growth run, from its "samples" counter.
std::optional<double> nanosecondsPerSample(const std::map<std::string, Measured> &measured,
                                           const std::string &name) {
    const std::optional<double> samples = medianCounter(measured, name, "samples");
    if (!samples || *samples <= 0) return std::nullopt;
    return median(measured.at(name).nanoseconds) / *samples;
}

void printGrowth(const std::map<std::string, Measured> &measured) {
    const std::initializer_list<std::string> series = {"growth/update/", "growth/getinfo/",
                                                       "growth/writer/", "growth/reader/"};
    std::printf(
        "\n| samples a channel | update ns/sample | read ns/sample | writer ns/sample | reader "
        "ns/sample |\n|---|---|---|---|---|\n");
    for (const long perChannel : seriesArguments(measured, series)) {
        std::string line = "| " + std::to_string(perChannel);
        bool anyValue = false;
        for (const std::string &prefix : series) {
            const std::string name = prefix + std::to_string(perChannel);
            const std::optional<double> value = nanosecondsPerSample(measured, name);
            const std::string text = cell(measured, name, value, 2);
            anyValue = anyValue || text != "-";
            line += " | " + text;
        }
        // A run without the counter cannot say what its argument counts: no row of its own.
        if (anyValue) std::printf("%s |\n", line.c_str());
    }
}

// What the most reading threads of one process are to give of what as many processes give.
constexpr double kThreadsAgainstProcesses = 0.9;

void printReaders(const std::map<std::string, Measured> &measured) {
    const std::string threads = "reads/threads/", processes = "reads/processes/";
    const std::optional<double> oneThread =
        medianCounter(measured, threads + "1", "reads_per_second");
    const std::optional<double> oneProcess =
        medianCounter(measured, processes + "1", "reads_per_second");
    auto timesOne = [](std::optional<double> rate, std::optional<double> one) {
        return rate && one && *one > 0 ? std::optional<double>(*rate / *one) : std::nullopt;
    };
    std::printf(
        "\n| readers | threads reads/s | x one | processes reads/s | x one |\n"
        "|---|---|---|---|---|\n");
    for (const long readers : seriesArguments(measured, {threads, processes})) {
        std::string line = "| " + std::to_string(readers);
        for (const auto &[prefix, one] : {std::pair{threads, oneThread}, {processes, oneProcess}}) {
            const std::string name = prefix + std::to_string(readers);
            const std::optional<double> rate = medianCounter(measured, name, "reads_per_second");
            line += " | " + cell(measured, name, rate, 0) + " | " +
                    cell(measured, name, timesOne(rate, one), 2);
        }
        std::printf("%s |\n", line.c_str());
    }
    // Threads are to scale as processes do: the most readers of each, one against the other.
    const auto counts = seriesArguments(measured, {threads, processes});
    if (counts.empty()) return;
    const std::string most = std::to_string(*counts.rbegin());
    const std::optional<double> asThreads = medianCounter(measured, threads + most, "reads_per_second");
    const std::optional<double> asProcesses =
        medianCounter(measured, processes + most, "reads_per_second");
    if (!asThreads || !asProcesses || *asProcesses <= 0) return;
    const double share = *asThreads / *asProcesses;
    std::printf("\n%s threads read %.2f times what %s processes read (target >= %.2f): %s\n",
                most.c_str(), share, most.c_str(), kThreadsAgainstProcesses,
                share >= kThreadsAgainstProcesses ? "met" : "NOT MET");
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
    printReaders(reporter.measured);
    return 0;
}
