// Dense kernels at the sizes analyses meet: item correlation matrices (eigen) and
// covariance / information matrices (inverse), n = 50, 200, 500.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/numerics/linear_algebra.h"
#include "core/numerics/split_mix64.h"

namespace {

// A correlation matrix of n items driven by three common factors plus noise, like a scale.
std::vector<double> correlationMatrix(int n) {
    // Four rows per item, so 200 rows at n = 50; with fewer rows than items the matrix would be
    // singular and have no inverse.
    const int rows = 4 * n;
    // Seeding with n gives both benchmarks the same matrix for a size on every run.
    zentra::SplitMix64 g(static_cast<std::uint64_t>(n));
    std::vector<double> x(static_cast<std::size_t>(rows) * n);
    for (int r = 0; r < rows; ++r) {
        const double f[3] = {g.nextUnitDouble() - 0.5, g.nextUnitDouble() - 0.5,
                             g.nextUnitDouble() - 0.5};
        // Item c follows factor c % 3, so items 0 and 3 correlate at about 1 / (1 + 0.49) = 0.67,
        // items 0 and 1 near 0.
        for (int c = 0; c < n; ++c) x[r * n + c] = f[c % 3] + 0.7 * (g.nextUnitDouble() - 0.5);
    }
    for (int c = 0; c < n; ++c) {
        double mean = 0;
        for (int r = 0; r < rows; ++r) mean += x[r * n + c];
        mean /= rows;
        double ss = 0;
        for (int r = 0; r < rows; ++r) ss += (x[r * n + c] - mean) * (x[r * n + c] - mean);
        // The root of the plain sum of squares, not divided by rows, scales each column to length
        // 1, so the Gram matrix holds correlations with ones on the diagonal.
        const double sd = std::sqrt(ss);
        for (int r = 0; r < rows; ++r) x[r * n + c] = (x[r * n + c] - mean) / sd;
    }
    return zentra::LinearAlgebra::gramMatrix(x, rows, n);
}

void BM_SymmetricEigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto a = correlationMatrix(n);
    for (auto _ : state) benchmark::DoNotOptimize(zentra::LinearAlgebra::symmetricEigen(a, n));
}
BENCHMARK(BM_SymmetricEigen)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_Invert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Built before the loop, so the timing covers the inversion alone.
    const auto a = correlationMatrix(n);
    for (auto _ : state) benchmark::DoNotOptimize(zentra::LinearAlgebra::invert(a, n));
}
BENCHMARK(BM_Invert)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
