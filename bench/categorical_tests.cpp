// Categorical and rank tests at the sizes a large survey brings.
//
// The cross-tabulation reads two label columns as views (the way the data set hands out a
// column's cells) and codes each distinct spelling once; Fisher's exact test walks a 2 × 6
// table's columns with its bounds; Mann-Whitney ranks one pooled sort of a million values.
#include <benchmark/benchmark.h>

#include "core/compare/nonparametric_tests.h"
#include "core/describe/cross_tabulation.h"
#include "core/describe/fisher_exact_test.h"

#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct LabelColumns {
    std::vector<std::string> rows, columns;
    std::vector<std::string_view> rowViews, columnViews;
};

// Ten row and ten column categories of unequal sizes, about 1% missing on each side.
const LabelColumns& crosstabColumns() {
    static const LabelColumns data = [] {
        constexpr std::size_t n = 5'000'000;
        LabelColumns d;
        std::mt19937_64 rng(20261214);
        std::discrete_distribution<int> rowPick{9, 8, 7, 6, 5, 5, 4, 3, 2, 1};
        std::discrete_distribution<int> colPick{1, 2, 3, 4, 5, 5, 6, 7, 8, 9};
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const std::vector<std::string> rowNames{"Strongly disagree", "Disagree", "Somewhat disagree", "Neutral",
                                                "Somewhat agree", "Agree", "Strongly agree", "Other", "Refused",
                                                "Unsure"};
        d.rows.reserve(n);
        d.columns.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            d.rows.push_back(unit(rng) < 0.01 ? "" : rowNames[static_cast<std::size_t>(rowPick(rng))]);
            d.columns.push_back(unit(rng) < 0.01 ? "NA" : "Region " + std::to_string(colPick(rng) + 1));
        }
        d.rowViews.assign(d.rows.begin(), d.rows.end());
        d.columnViews.assign(d.columns.begin(), d.columns.end());
        return d;
    }();
    return data;
}

void BM_CrossTabulation10x10(benchmark::State& state) {
    const LabelColumns& d = crosstabColumns();
    for (auto _ : state) {
        auto table = zentra::CrossTabulation::crosstab(std::span<const std::string_view>(d.rowViews),
                                                       std::span<const std::string_view>(d.columnViews));
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.rows.size()));
}
BENCHMARK(BM_CrossTabulation10x10)->Unit(benchmark::kMillisecond);

void BM_FisherExact2x6(benchmark::State& state) {
    // n = 300; R's fisher.test gives p = 0.4727177 for this table.
    const std::vector<std::int64_t> table{20, 35, 30, 25, 20, 20, 30, 25, 25, 30, 20, 20};
    for (auto _ : state) {
        auto result = zentra::FisherExactTests::test(table, 2, 6);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FisherExact2x6)->Unit(benchmark::kMillisecond);

void BM_MannWhitney(benchmark::State& state) {
    const auto half = static_cast<std::size_t>(state.range(0) / 2);
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(50.0, 10.0);
    std::vector<double> first(half), second(half);
    for (double& v : first) v = std::round(normal(rng) * 100.0) / 100.0;  // measured to 0.01: ties occur
    for (double& v : second) v = std::round((normal(rng) + 0.5) * 100.0) / 100.0;
    for (auto _ : state) {
        auto result = zentra::NonparametricTests::mannWhitneyU(first, second);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MannWhitney)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
