// Cox regression with 5 predictors on 500,000 rows (about 30 % censored, times with ties), and
// Kaplan-Meier curves of the same rows in four strata. Memory is the peak resident growth during
// one call (VmHWM after clearing it), beside the input's own size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/numerics/split_mix64.h"
#include "core/survival/survival_analysis.h"

namespace {

using Column = std::vector<std::optional<double>>;
// The coefficients, the predictor columns, their names and the input size counter are all sized by
// this. A new value needs a matching list of coefficients, since any left out would be zero.
constexpr std::size_t kCoxPredictors = 5;

struct SurvivalProblem {
    Column time, event;
    std::vector<Column> predictors;
    std::vector<std::string> names;
    std::vector<std::string> groups;
};

// Exponential times with hazard exp(x·β), rounded to whole days (so many ties), censored by an
// independent exponential follow-up.
SurvivalProblem makeSurvivalProblem(std::size_t rows) {
    // The fixed seed gives the same rows on every run. The draws come from one stream, so adding,
    // dropping or reordering a draw changes all the data after it.
    zentra::SplitMix64 g(20261214);
    // Six uniform draws have mean 3 and variance 6/12 = 0.5, so subtracting 3 and scaling by √2
    // gives mean 0 and variance 1, with values kept within about ±4.24.
    const auto normalish = [&] {
        double s = 0;
        for (int i = 0; i < 6; ++i) s += g.nextUnitDouble();
        return (s - 3.0) * std::sqrt(2.0);
    };
    const double beta[kCoxPredictors] = {0.3, -0.2, 0.1, 0.5, -0.4};
    SurvivalProblem p;
    p.predictors.assign(kCoxPredictors, Column(rows));
    for (std::size_t j = 0; j < kCoxPredictors; ++j) p.names.push_back(std::string("x").append(std::to_string(j + 1)));
    const char* labels[] = {"north", "south", "east", "west"};
    for (std::size_t i = 0; i < rows; ++i) {
        double eta = 0.0;
        for (std::size_t j = 0; j < kCoxPredictors; ++j) {
            // The second predictor is a 0/1 indicator with even odds; the others are close to
            // normal.
            const double v = j == 1 ? (g.nextUnitDouble() < 0.5 ? 1.0 : 0.0) : normalish();
            p.predictors[j][i] = v;
            eta += beta[j] * v;
        }
        // Inverse-transform sampling: −log(1 − u) is a unit exponential, and dividing by exp(eta)
        // makes a higher eta fail sooner. With u = 0.5 and eta = 0 the time is 0.693 · 365 ≈ 253
        // days.
        const double eventTime = -std::log(1.0 - g.nextUnitDouble()) * 365.0 / std::exp(eta);
        const double followUp = -std::log(1.0 - g.nextUnitDouble()) * 850.0;
        // Rounding comes after the minimum, and the event flag below compares the unrounded times,
        // so ties made by rounding never change who counts as censored.
        p.time.push_back(std::ceil(std::min(eventTime, followUp)));
        p.event.push_back(eventTime <= followUp ? 1.0 : 0.0);
        p.groups.emplace_back(labels[i % 4]);
    }
    return p;
}

const SurvivalProblem& survivalProblem() {
    static const SurvivalProblem p = makeSurvivalProblem(500'000);
    return p;
}

long survivalStatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The key must start the line and include its colon. stol skips the padding after it and stops
    // at the unit; a file that can't be read or a key that isn't found gives 0.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

long startSurvivalPeakWindow() {
    // Writing 5 here makes Linux reset VmHWM to the current resident size. Closing the file
    // flushes the write before VmRSS is read as the baseline.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return survivalStatusKb("VmRSS:");
}

void BM_Cox5x500k(benchmark::State& state) {
    const auto& p = survivalProblem();
    // The shared rows must exist before this point, or building them would count towards the peak.
    const long before = startSurvivalPeakWindow();
    std::int64_t iterations = 0;
    for (auto _ : state) {
        const auto result = zentra::SurvivalAnalysis::coxPH(p.time, p.event, p.predictors, p.names, 0.95, 40);
        iterations = result ? result->iterations : -1;
        benchmark::DoNotOptimize(result);
    }
    state.counters["newton_iterations"] = static_cast<double>(iterations);
    state.counters["peak_extra_MB"] = static_cast<double>(survivalStatusKb("VmHWM:") - before) / 1024.0;
    // Seven columns of 500,000 optionals at 16 bytes each come to 56,000,000 bytes, about 53.4 MB;
    // the group labels are not included.
    state.counters["input_MB"] =
        static_cast<double>((kCoxPredictors + 2) * p.time.size() * sizeof(std::optional<double>)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Cox5x500k)->Unit(benchmark::kMillisecond);

void BM_KaplanMeier4Strata500k(benchmark::State& state) {
    const auto& p = survivalProblem();
    for (auto _ : state)
        benchmark::DoNotOptimize(zentra::SurvivalAnalysis::kaplanMeier(p.time, p.event, p.groups));
}
BENCHMARK(BM_KaplanMeier4Strata500k)->Unit(benchmark::kMillisecond);

}  // namespace
