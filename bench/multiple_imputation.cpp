// Chained-equation imputation at the size of a large survey: 100,000 rows x 20 variables with
// 15% of cells missing, m = 20 data sets of 10 iterations each with predictive mean matching
// (5 donors), as the imputation runner calls it. Reports how often the progress callback
// reaches the window (per second and the longest wait between two calls) and the peak resident
// memory above the start. The missing-data summary and Little's test on the same data set run
// as a second case.
//
// Figures (release build, 2026-12-14, 8 cores shared with other builds at a load of about 32,
// so wall times are about four times what a quiet machine shows):
//   imputation m = 20 x 10 iterations: 279 s CPU (1,109 s wall); 200 progress calls, one per
//   iteration, about 1.4 s CPU apart (longest wall gap 31.7 s under that load); peak resident
//   458 MB above the start (496 MB in all): the twenty completed data sets as rows of values
//   are about 400 MB of it.
//   missing-data summary + Little's test on the same data: 515 ms CPU.
#include "core/prep/missing_data_analysis.h"
#include "core/prep/multiple_imputation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using zentra::NumericColumn;

constexpr std::size_t kRows = 100'000;
constexpr std::size_t kColumns = 20;

// Two latent factors behind twenty measures, then 15% of the cells removed: half at random,
// half more often where the first measure is high (missing at random given it), never in the
// first measure itself so every row keeps a value.
std::vector<NumericColumn> surveyWithHoles() {
    std::mt19937_64 gen(2026);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit;
    std::vector<NumericColumn> columns(kColumns, NumericColumn(kRows));
    for (std::size_t r = 0; r < kRows; ++r) {
        const double f1 = normal(gen);
        const double f2 = normal(gen);
        for (std::size_t c = 0; c < kColumns; ++c) {
            const double loading = c % 2 == 0 ? 0.7 : 0.4;
            columns[c][r] = std::round((50 + 10 * (loading * (c < 10 ? f1 : f2) + 0.6 * normal(gen))) * 100) / 100;
        }
    }
    // 15% of all cells, taken from columns 1..19: 0.15 * 20 / 19 of each of them.
    const double share = 0.15 * static_cast<double>(kColumns) / static_cast<double>(kColumns - 1);
    for (std::size_t r = 0; r < kRows; ++r) {
        const bool high = *columns[0][r] > 50;
        for (std::size_t c = 1; c < kColumns; ++c) {
            const double p = high ? share * 1.3 : share * 0.7;
            if (unit(gen) < p) columns[c][r].reset();
        }
    }
    return columns;
}

std::vector<std::string> surveyNames() {
    std::vector<std::string> names;
    for (std::size_t c = 0; c < kColumns; ++c) names.push_back("item" + std::to_string(c + 1));
    return names;
}

std::uint64_t residentBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            std::uint64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void BM_ChainedImputation(benchmark::State& state) {
    const auto columns = surveyWithHoles();
    const auto names = surveyNames();
    const auto m = state.range(0);
    const auto iterations = state.range(1);
    using Clock = std::chrono::steady_clock;
    double longestGap = 0;
    std::int64_t calls = 0;
    double seconds = 0;
    std::uint64_t peakAboveStart = 0;
    for (auto _ : state) {
        const std::uint64_t start = residentBytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
        auto last = Clock::now();
        const auto begin = last;
        const auto result = zentra::MultipleImputation::impute(
            columns, names, m, iterations, 0x9e3779b97f4a7c15ULL, 5, [] { return true; },
            [&](const zentra::ImputationProgress&) {
                const auto now = Clock::now();
                longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
                last = now;
                ++calls;
            });
        seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        peakAboveStart = residentBytes("VmHWM:") - start;
        benchmark::DoNotOptimize(result);
    }
    state.counters["progress_calls"] = static_cast<double>(calls);
    state.counters["progress_per_s"] = static_cast<double>(calls) / std::max(seconds, 1e-9);
    state.counters["longest_gap_s"] = longestGap;
    state.counters["peak_above_start_MB"] = static_cast<double>(peakAboveStart) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(residentBytes("VmHWM:")) / 1e6;
}
BENCHMARK(BM_ChainedImputation)->Args({20, 10})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MissingDataDiagnostics(benchmark::State& state) {
    const auto columns = surveyWithHoles();
    const auto names = surveyNames();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zentra::MissingDataAnalysis::summary(columns, names));
        benchmark::DoNotOptimize(zentra::MissingDataAnalysis::littleMCAR(columns, names));
    }
}
BENCHMARK(BM_MissingDataDiagnostics)->Unit(benchmark::kMillisecond);

}  // namespace
