// One-way group comparisons on 1,000,000 values in 10 groups: the classic ANOVA with both
// homogeneity tests and Tukey HSD (what a parametric comparison runs), each part on its own,
// Kruskal-Wallis with Dunn's test, and forming the groups from a data set's two columns.
//
// Values are normal, rounded to 0.1 as measurements are, so the rank tests meet many ties; the
// groups differ in size (about 50,000 to 150,000) and in mean and spread.
#include <benchmark/benchmark.h>

#include "core/compare/comparison_columns.h"
#include "core/compare/group_comparison_tests.h"
#include "core/compare/homogeneity_tests.h"
#include "core/compare/kruskal_wallis.h"
#include "core/compare/post_hoc_comparisons.h"
#include "core/import/csv_importer.h"

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Times group comparison tests on one simulated data set. A fixed-seed generator draws the rows;
// benchGroups splits them by group once and hands the same read-only groups to the test
// benchmarks, so their times can be set beside each other. The last benchmark draws the same rows
// again, but turns them into CSV text and imports that, to time only the step from data set
// columns to groups. Setup stays ahead of each timing loop.
constexpr std::size_t kBenchRows = 1'000'000;
// Must cover the number of weights in generateRows, because the drawn index is used directly to
// pick a group in benchGroups.
constexpr std::size_t kBenchGroups = 10;

// Parallel vectors: group[i] is the zero-based group of values[i].
struct GeneratedRows {
    std::vector<double> values;
    std::vector<std::size_t> group;
};

GeneratedRows generateRows() {
    std::mt19937_64 rng(20261214);
    // The weights add up to 20, so each unit is worth about 50,000 of the 1,000,000 rows and a
    // weight of 3 gives about 150,000.
    std::discrete_distribution<std::size_t> pick{1, 2, 3, 1, 2, 3, 1, 2, 3, 2};
    GeneratedRows rows;
    rows.values.reserve(kBenchRows);
    rows.group.reserve(kBenchRows);
    for (std::size_t i = 0; i < kBenchRows; ++i) {
        const std::size_t g = pick(rng);
        // Means run from 50.0 to 51.8 and standard deviations from 8.0 to 10.7 over groups 0 to 9,
        // so the variances are truly unequal.
        std::normal_distribution<double> normal(50.0 + 0.2 * static_cast<double>(g), 8.0 + 0.3 * static_cast<double>(g));
        // Scaling by 10 before rounding keeps one decimal: 53.4713 becomes 534.713, then 535, then
        // 53.5.
        rows.values.push_back(std::round(normal(rng) * 10.0) / 10.0);
        rows.group.push_back(g);
    }
    return rows;
}

const std::vector<zentra::NamedNumericGroup>& benchGroups() {
    static const std::vector<zentra::NamedNumericGroup> groups = [] {
        const GeneratedRows rows = generateRows();
        std::vector<zentra::NamedNumericGroup> out(kBenchGroups);
        for (std::size_t g = 0; g < kBenchGroups; ++g) out[g].name = "group " + std::to_string(g + 1);
        for (std::size_t i = 0; i < rows.values.size(); ++i) out[rows.group[i]].values.push_back(rows.values[i]);
        return out;
    }();
    return groups;
}

void BM_AnovaLeveneTukey(benchmark::State& state) {
    const auto& groups = benchGroups();
    for (auto _ : state) {
        const auto anova = zentra::GroupComparisonTests::oneWayANOVA(groups);
        auto homogeneity = zentra::GroupComparisonEngine::homogeneityTests(groups);
        // Tukey needs the ANOVA's error term, so the ANOVA has to run first; its within-groups
        // degrees of freedom are 1,000,000 - 10 = 999,990.
        auto tukey = zentra::GroupComparisonEngine::tukeyHSD(groups, anova->msWithin(), static_cast<double>(anova->dfWithin));
        benchmark::DoNotOptimize(homogeneity.data());
        benchmark::DoNotOptimize(tukey.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBenchRows));
}
BENCHMARK(BM_AnovaLeveneTukey)->Unit(benchmark::kMillisecond);

void BM_ClassicAnova(benchmark::State& state) {
    const auto& groups = benchGroups();
    for (auto _ : state) benchmark::DoNotOptimize(zentra::GroupComparisonTests::oneWayANOVA(groups));
}
BENCHMARK(BM_ClassicAnova)->Unit(benchmark::kMillisecond);

void BM_LeveneTest(benchmark::State& state, zentra::LeveneCenter center) {
    const auto& groups = benchGroups();
    for (auto _ : state) benchmark::DoNotOptimize(zentra::GroupComparisonEngine::leveneTest(groups, center));
}
// Registered once per centre, as the median takes more work to find than the mean.
BENCHMARK_CAPTURE(BM_LeveneTest, mean, zentra::LeveneCenter::mean)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeveneTest, median, zentra::LeveneCenter::median)->Unit(benchmark::kMillisecond);

void BM_TukeyHSD(benchmark::State& state) {
    const auto& groups = benchGroups();
    // Computed outside the loop, so only the 45 pairwise comparisons of 10 groups are timed here,
    // unlike in BM_AnovaLeveneTukey.
    const auto anova = zentra::GroupComparisonTests::oneWayANOVA(groups);
    for (auto _ : state) {
        auto rows = zentra::GroupComparisonEngine::tukeyHSD(groups, anova->msWithin(), static_cast<double>(anova->dfWithin));
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_TukeyHSD)->Unit(benchmark::kMillisecond);

// Both tests run in each iteration, so the reported time is their sum.
void BM_WelchAndBrownForsytheAnova(benchmark::State& state) {
    const auto& groups = benchGroups();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zentra::GroupComparisonEngine::welchANOVA(groups));
        benchmark::DoNotOptimize(zentra::GroupComparisonEngine::brownForsytheANOVA(groups));
    }
}
BENCHMARK(BM_WelchAndBrownForsytheAnova)->Unit(benchmark::kMillisecond);

void BM_KruskalWallis(benchmark::State& state) {
    const auto& groups = benchGroups();
    for (auto _ : state) benchmark::DoNotOptimize(zentra::GroupComparisonEngine::kruskalWallis(groups));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBenchRows));
}
BENCHMARK(BM_KruskalWallis)->Unit(benchmark::kMillisecond);

void BM_DunnTest(benchmark::State& state) {
    const auto& groups = benchGroups();
    for (auto _ : state) {
        // Takes only the groups, with no Kruskal-Wallis result handed over, so this benchmark
        // stands on its own.
        auto rows = zentra::GroupComparisonEngine::dunnTest(groups);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_DunnTest)->Unit(benchmark::kMillisecond);

// The two columns of a data set (outcome text and group label) to the tests' input groups.
void BM_GroupsFromDatasetColumns(benchmark::State& state) {
    const GeneratedRows rows = generateRows();
    std::string csv = "score,group\n";
    for (std::size_t i = 0; i < rows.values.size(); ++i) {
        // The shortest form of a double that reads back exactly takes at most 24 characters, so 32
        // are enough.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, rows.values[i]).ptr;
        // to_chars writes no terminating zero, hence the append by pointer range. A value of 53.5
        // in group 2 becomes the line "53.5,group 3", matching the one-based names in benchGroups.
        csv.append(buffer, end).append(",group ").append(std::to_string(rows.group[i] + 1)).push_back('\n');
    }
    // Parsing happens once, before the loop, and is not part of the measured time.
    const zentra::ImportedDataset dataset = zentra::CSVImporter{}.importCSV("bench", std::move(csv));
    for (auto _ : state) {
        // The two names must match the CSV header written above.
        auto groups = zentra::ComparisonColumns::namedGroups(dataset, "score", "group");
        benchmark::DoNotOptimize(groups.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBenchRows));
}
BENCHMARK(BM_GroupsFromDatasetColumns)->Unit(benchmark::kMillisecond);

}  // namespace
