// Kendall's tau-b on 100,000 pairs (the O(n log n) count; a pairwise count would visit five
// billion pairs) and a 60 x 60 pairwise Pearson matrix over 200,000 rows with scattered missing
// cells, the size of a large survey export.
#include "core/describe/correlation_analysis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using zentra::RelationshipTests::Column;
using zentra::RelationshipTests::OptionalColumn;

void BM_KendallTauB(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937_64 gen(42);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> likert(1, 7);
    Column x(n), y(n);
    // x continuous, y a 7-point rating that follows x: the tie groups a survey produces.
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = normal(gen);
        y[i] = std::clamp(std::round(4.0 + 1.2 * x[i] + normal(gen)), 1.0, 7.0);
    }
    for (auto _ : state) benchmark::DoNotOptimize(zentra::RelationshipTests::kendallTauB(x, y));
    state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_KendallTauB)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PearsonMatrix(benchmark::State& state) {
    const auto columns = static_cast<std::size_t>(state.range(0));
    const auto rows = static_cast<std::size_t>(state.range(1));
    std::mt19937_64 gen(7);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit;
    std::vector<OptionalColumn> data(columns, OptionalColumn(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        const double factor = normal(gen);
        for (std::size_t c = 0; c < columns; ++c) {
            if (unit(gen) < 0.03) continue;  // about 3% missing cells
            data[c][r] = 0.6 * factor + normal(gen);
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(zentra::RelationshipTests::pearsonMatrix(data));
}
BENCHMARK(BM_PearsonMatrix)->Args({60, 200'000})->Unit(benchmark::kMillisecond);

}  // namespace
