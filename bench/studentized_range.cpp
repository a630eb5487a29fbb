// The studentized range at the sizes post-hoc comparisons meet: one distribution-function value
// per pair of groups, one quantile per critical difference. Small df costs the most (the
// scale integral spans the widest range).
#include <benchmark/benchmark.h>

#include "core/numerics/math_distributions.h"

namespace {

void BM_StudentizedRangeCDF(benchmark::State& state) {
    const double df = static_cast<double>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(zentra::MathDistributions::studentizedRangeCDF(3.8, 5, df));
    }
}
BENCHMARK(BM_StudentizedRangeCDF)->Arg(2)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StudentizedRangeQuantile(benchmark::State& state) {
    const double df = static_cast<double>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(zentra::MathDistributions::studentizedRangeQuantile(0.95, 5, df));
    }
}
BENCHMARK(BM_StudentizedRangeQuantile)->Arg(2)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
