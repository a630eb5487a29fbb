// Descriptive summaries over many long columns, and Shapiro-Wilk at its largest sample.
//
// Summaries are linear in rows: the median and quartiles come from selection and the modes from a
// table of the distinct values; only a column of very many distinct values is sorted for its
// modes. Measured 2026-12-15, release, one pinned core, load average about 7 of 8 cores:
//   sorting every column:             100 x 100,000 581 ms, 100 x 1,000,000 5459 ms (55-58 ns a value)
//   selection and counted modes:      100 x 100,000 267-302 ms, 100 x 1,000,000 2458-2558 ms (25-30 ns a value)
// Nearly all values distinct (20 x 1,000,000), sorted for the modes either way: 1586 ms before,
// 1614 ms after.
#include <benchmark/benchmark.h>

#include "core/describe/descriptive_summary.h"
#include "core/describe/normality_tests.h"

#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace {

using Column = std::vector<std::optional<double>>;

// Normal values rounded to 0.01 (so ties and modes occur, as in real measurements), about 2% missing;
// with `round` false nearly every value is distinct.
std::vector<Column> makeColumns(std::size_t columns, std::size_t rows, bool round = true) {
    std::mt19937_64 rng(20261213);
    std::normal_distribution<double> normal(50.0, 10.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Column> out(columns, Column(rows));
    for (auto& col : out)
        for (auto& cell : col)
            if (unit(rng) >= 0.02) cell = round ? std::round(normal(rng) * 100.0) / 100.0 : normal(rng);
    return out;
}

void BM_Summaries(benchmark::State& state) {
    const auto columns = makeColumns(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        auto result = zentra::DescriptiveStatistics::summaries(columns, std::nullopt, 0.95);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(state.range(0) * state.range(1)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Summaries)->Args({100, 100'000})->Args({100, 1'000'000})->Unit(benchmark::kMillisecond)->Iterations(1);

// Columns of values nearly all distinct: the modes then need the values sorted.
void BM_SummariesOfDistinctValues(benchmark::State& state) {
    const auto columns = makeColumns(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)), false);
    for (auto _ : state) {
        auto result = zentra::DescriptiveStatistics::summaries(columns, std::nullopt, 0.95);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(state.range(0) * state.range(1)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SummariesOfDistinctValues)->Args({20, 1'000'000})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ShapiroWilk(benchmark::State& state) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(state.range(0)));
    for (auto& v : x) v = normal(rng);
    for (auto _ : state) benchmark::DoNotOptimize(zentra::NormalityTests::shapiroWilk(x));
}
BENCHMARK(BM_ShapiroWilk)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_Lilliefors(benchmark::State& state) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(state.range(0)));
    for (auto& v : x) v = normal(rng);
    for (auto _ : state) benchmark::DoNotOptimize(zentra::NormalityTests::lillieforsKS(x));
}
BENCHMARK(BM_Lilliefors)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
