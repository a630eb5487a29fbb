// Mediation with the application's bootstrap (5,000 percentile resamples) on 10,000 complete
// cases, without and with two covariates, and moderation on the same rows. The resamples run on
// every core the machine offers; `threads` reports how many that was.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "core/numerics/split_mix64.h"
#include "core/regression/mediation_analysis.h"

namespace {

using Column = std::vector<std::optional<double>>;

struct MediationProblem {
    Column x, m, y;
    std::vector<Column> covariates;
};

MediationProblem makeMediationProblem(std::size_t rows) {
    zentra::SplitMix64 g(20261214);
    // Six uniforms sum to mean 3 and variance 6/12, so subtracting 3 and scaling by the root of 2
    // gives mean 0 and variance 1, within about 4.24 either way.
    const auto normalish = [&] {
        double s = 0;
        for (int i = 0; i < 6; ++i) s += g.nextUnitDouble();
        return (s - 3.0) * std::sqrt(2.0);
    };
    MediationProblem p;
    // Sized up front because the loop writes covariates by index, while x, m and y grow by
    // push_back; row i is the same case in all of them.
    p.covariates.assign(2, Column(rows));
    for (std::size_t i = 0; i < rows; ++i) {
        const double c1 = normalish();
        const double c2 = normalish();
        const double x = 10.0 + 2.0 * normalish();
        // The generated indirect effect is 0.3 * 0.4 = 0.12 beside a direct effect of 0.1; c1
        // enters only m, and c2 only y.
        const double m = 1.0 + 0.3 * x + 0.2 * c1 + normalish();
        p.x.push_back(x);
        p.m.push_back(m);
        p.y.push_back(2.0 + 0.4 * m + 0.1 * x - 0.3 * c2 + normalish());
        p.covariates[0][i] = c1;
        p.covariates[1][i] = c2;
    }
    return p;
}

const MediationProblem& mediationProblem() {
    // Built on the first call and then shared, so every benchmark here reads the same rows and
    // none builds them inside its timed loop.
    static const MediationProblem p = makeMediationProblem(10'000);
    return p;
}

void setThreads(benchmark::State& state) {
    // Only reports the machine's figure and changes no thread count; the standard library may
    // return 0 when it cannot tell.
    state.counters["threads"] = static_cast<double>(std::thread::hardware_concurrency());
}

void BM_Mediation5000Resamples10k(benchmark::State& state) {
    const auto& p = mediationProblem();
    for (auto _ : state)
        benchmark::DoNotOptimize(zentra::MediationAnalysis::simpleMediation(
            p.x, p.m, p.y, {}, 5000, 0.95, zentra::MediationAnalysis::kDefaultSeed));
    setThreads(state);
}
// Wall time, because the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_Mediation5000Resamples10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mediation5000Resamples10kTwoCovariates(benchmark::State& state) {
    const auto& p = mediationProblem();
    for (auto _ : state)
        benchmark::DoNotOptimize(zentra::MediationAnalysis::simpleMediation(
            p.x, p.m, p.y, p.covariates, 5000, 0.95, zentra::MediationAnalysis::kDefaultSeed));
    setThreads(state);
}
BENCHMARK(BM_Mediation5000Resamples10kTwoCovariates)->Unit(benchmark::kMillisecond)->UseRealTime();

// y is generated without a product of x and m, so the true interaction is zero.
void BM_Moderation10k(benchmark::State& state) {
    const auto& p = mediationProblem();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            zentra::MediationAnalysis::moderation(p.x, p.m, p.y, p.covariates, {"c1", "c2"}, "X", "W"));
}
BENCHMARK(BM_Moderation10k)->Unit(benchmark::kMillisecond);

}  // namespace
