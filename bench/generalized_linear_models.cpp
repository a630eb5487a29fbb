// Maximum-likelihood models at scale: logistic regression with 5 and 10 predictors and Poisson
// regression with 5 predictors on 1,000,000 rows, and proportional-odds regression with 5 levels
// and 5 predictors on 200,000 rows. Data are drawn from the models themselves (correlated
// predictors), so every fit converges; the counters give the Newton steps taken and the peak
// resident growth during one call (VmHWM after clearing it) beside the input's own size; run
// one benchmark per process (--benchmark_filter) for that figure, as later ones reuse the heap.
//
// Release build, 2026-12-14, 8 cores shared with other builds (load 8 to 13), one run per filter:
//   logistic 5 predictors x 1M    380-515 ms, 5 Newton steps, peak +70 MB (design 46 MB)
//   logistic 10 predictors x 1M   455-740 ms, 5 Newton steps, peak +114 MB (design 84 MB)
//   Poisson 5 predictors x 1M     210-225 ms, 5 Newton steps, peak +68 MB
//   ordinal 5 levels, 5 x 200k    520-910 ms, 5 Newton steps, peak +13 MB
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/numerics/split_mix64.h"
#include "core/regression/logistic_regression.h"
#include "core/regression/ordinal_regression.h"
#include "core/regression/poisson_regression.h"

namespace {

struct GlmProblem {
    std::vector<std::vector<double>> x;
    std::vector<std::string> names;
    std::vector<double> eta;  // the true linear predictor, without intercept
};

// Predictors share a common factor (correlations near 0.25); slopes alternate in sign and shrink.
GlmProblem makeGlmProblem(std::size_t rows, std::size_t predictors, std::uint64_t seed) {
    GlmProblem p;
    zentra::SplitMix64 g(seed);
    std::normal_distribution<double> normal;
    p.x.assign(predictors, std::vector<double>(rows));
    p.eta.assign(rows, 0.0);
    for (std::size_t j = 0; j < predictors; ++j) p.names.push_back(std::string("x").append(std::to_string(j + 1)));
    for (std::size_t i = 0; i < rows; ++i) {
        const double common = normal(g);
        for (std::size_t j = 0; j < predictors; ++j) {
            const double v = 0.6 * common + normal(g);
            p.x[j][i] = v;
            p.eta[i] += (j % 2 == 0 ? 0.4 : -0.3) * v / static_cast<double>(1 + j / 2);
        }
    }
    return p;
}

long glmStatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

long glmStartPeakWindow() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return glmStatusKb("VmRSS:");
}

void glmReportMemory(benchmark::State& state, long rssBeforeKb, std::size_t inputBytes) {
    state.counters["peak_extra_MB"] = static_cast<double>(glmStatusKb("VmHWM:") - rssBeforeKb) / 1024.0;
    state.counters["input_MB"] = static_cast<double>(inputBytes) / (1024.0 * 1024.0);
}

void BM_Logistic(benchmark::State& state) {
    const auto predictors = static_cast<std::size_t>(state.range(0));
    const std::size_t rows = 1'000'000;
    GlmProblem p = makeGlmProblem(rows, predictors, 34 + predictors);
    zentra::SplitMix64 g(99);
    std::vector<double> y(rows);
    for (std::size_t i = 0; i < rows; ++i) y[i] = g.nextUnitDouble() < 1.0 / (1.0 + std::exp(-(-0.5 + p.eta[i]))) ? 1 : 0;
    const long before = glmStartPeakWindow();
    std::int64_t iterations = 0;
    for (auto _ : state) {
        const auto r = zentra::LogisticRegressionTests::binaryLogistic(p.x, p.names, y, 0.95);
        if (!r || !r->converged) state.SkipWithError("logistic fit did not converge");
        else iterations = r->iterations;
        benchmark::DoNotOptimize(r);
    }
    state.counters["newton_steps"] = static_cast<double>(iterations);
    glmReportMemory(state, before, (predictors + 1) * rows * sizeof(double));
}
BENCHMARK(BM_Logistic)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Poisson(benchmark::State& state) {
    const auto predictors = static_cast<std::size_t>(state.range(0));
    const std::size_t rows = 1'000'000;
    GlmProblem p = makeGlmProblem(rows, predictors, 61 + predictors);
    std::mt19937_64 engine(7);
    std::vector<double> y(rows);
    // Rates around e^3 = 20 per row.
    for (std::size_t i = 0; i < rows; ++i) y[i] = static_cast<double>(std::poisson_distribution<long>(std::exp(3.0 + 0.5 * p.eta[i]))(engine));
    const long before = glmStartPeakWindow();
    std::int64_t iterations = 0;
    for (auto _ : state) {
        const auto r = zentra::PoissonRegressionTests::poisson(p.x, p.names, y, 0.95);
        if (!r || !r->converged) state.SkipWithError("Poisson fit did not converge");
        else iterations = r->iterations;
        benchmark::DoNotOptimize(r);
    }
    state.counters["newton_steps"] = static_cast<double>(iterations);
    glmReportMemory(state, before, (predictors + 1) * rows * sizeof(double));
}
BENCHMARK(BM_Poisson)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProportionalOdds5Levels(benchmark::State& state) {
    const auto predictors = static_cast<std::size_t>(state.range(0));
    const std::size_t rows = 200'000;
    GlmProblem p = makeGlmProblem(rows, predictors, 88 + predictors);
    zentra::SplitMix64 g(5);
    const double cuts[4] = {-1.5, -0.5, 0.5, 1.5};
    std::vector<std::int64_t> y(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const double u = g.nextUnitDouble() * (1 - 0x1p-53) + 0x1p-54;
        const double latent = p.eta[i] + std::log(u / (1.0 - u));  // logistic noise
        std::int64_t level = 0;
        while (level < 4 && latent > cuts[level]) ++level;
        y[i] = level;
    }
    const long before = glmStartPeakWindow();
    std::int64_t iterations = 0;
    for (auto _ : state) {
        const auto r = zentra::OrdinalRegressionTests::proportionalOdds(p.x, p.names, y, std::nullopt, 0.95);
        if (!r || !r->converged) state.SkipWithError("ordinal fit did not converge");
        else iterations = r->iterations;
        benchmark::DoNotOptimize(r);
    }
    state.counters["newton_steps"] = static_cast<double>(iterations);
    glmReportMemory(state, before, (predictors + 1) * rows * sizeof(double));
}
BENCHMARK(BM_ProportionalOdds5Levels)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
