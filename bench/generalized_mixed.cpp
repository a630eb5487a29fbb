// Logistic and ordinal mixed models of realistic size: a logistic random intercept on 50,000 rows
// in 1,000 clusters (15-point adaptive quadrature), and a five-level cumulative-logit model with
// a random intercept on 20,000 rows in 400 clusters. With ZENTRA_BENCH_FILES set, the generated
// rows are also written there as CSV (glmm_logistic.csv, glmm_ordinal.csv) so
// tools/generalized_mixed_bench_beside_r.sh can time glmer and clmm on exactly the same rows.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_random.h"
#include "core/multilevel/generalized_mixed_model.h"
#include "core/multilevel/ordinal_mixed_model.h"

namespace {

// Times two mixed-model fits on simulated clustered rows. Each data function builds its rows once,
// from a fixed seed, in a function-local static, and writes the CSV copy, if asked for, during
// that same first call. A benchmark takes its reference before the timing loop, so neither
// generation nor file writing is timed and each iteration refits identical data. The vectors in y,
// x and g are parallel: index i in all of them is one row.
struct GlmmBenchData {
    std::vector<std::optional<double>> y;
    // Starts with two empty columns because the generators push straight into x[0] and x[1].
    std::vector<std::vector<std::optional<double>>> x{{}, {}};
    std::vector<std::string> g;
};

using GlmmBenchRandom = zentra::bench::SplitMixRandom;

void writeGlmmCsv(const GlmmBenchData& data, const std::string& name) {
    const char* folder = std::getenv("ZENTRA_BENCH_FILES");
    if (!folder) return;
    std::ofstream out(std::string(folder) + "/" + name);
    // Seventeen significant digits let a double survive the trip through text exactly, so another
    // program fits the same numbers.
    out.precision(17);
    out << "y,x1,x2,g\n";
    for (std::size_t i = 0; i < data.y.size(); ++i)
        out << *data.y[i] << ',' << *data.x[0][i] << ',' << *data.x[1][i] << ',' << data.g[i] << '\n';
}

const GlmmBenchData& logisticData() {
    static const GlmmBenchData data = [] {
        GlmmBenchData d;
        GlmmBenchRandom random(20261215);
        for (int c = 0; c < 1000; ++c) {
            // Drawn once per cluster, outside the row loop, so its 50 rows share this intercept
            // and are correlated; w below is likewise constant within a cluster.
            const double u = 1.0 * random.normal();
            const double w = random.normal();
            for (int i = 0; i < 50; ++i) {
                const double x = random.normal();
                const double eta = -0.5 + 0.8 * x - 0.4 * w + u;
                // With x = 1, w = 0 and u = 0, eta is 0.3 and the chance of a 1 is about 0.574.
                d.y.push_back(random.uniform() < 1 / (1 + std::exp(-eta)) ? 1.0 : 0.0);
                d.x[0].push_back(x);
                d.x[1].push_back(w);
                d.g.push_back("c" + std::to_string(c));
            }
        }
        writeGlmmCsv(d, "glmm_logistic.csv");
        return d;
    }();
    return data;
}

const GlmmBenchData& ordinalData() {
    static const GlmmBenchData data = [] {
        GlmmBenchData d;
        GlmmBenchRandom random(77);
        const double cuts[] = {-1.5, -0.3, 0.6, 1.8};
        for (int c = 0; c < 400; ++c) {
            const double u = 0.9 * random.normal();
            for (int i = 0; i < 50; ++i) {
                const double x1 = random.normal();
                const double x2 = random.uniform() < 0.4 ? 1.0 : 0.0;
                const double latent = 0.8 * x1 - 0.5 * x2 + u + random.logistic();
                // One level up for each cut passed: a latent value of 0 clears -1.5 and -0.3 and
                // lands on level 3, so levels run from 1 to 5.
                int level = 1;
                for (double cut : cuts)
                    if (latent > cut) ++level;
                d.y.push_back(level);
                d.x[0].push_back(x1);
                d.x[1].push_back(x2);
                d.g.push_back("k" + std::to_string(c));
            }
        }
        writeGlmmCsv(d, "glmm_ordinal.csv");
        return d;
    }();
    return data;
}

void BM_LogisticRandomIntercept(benchmark::State& state) {
    const GlmmBenchData& data = logisticData();
    for (auto _ : state) {
        auto result = zentra::MultilevelGLMM::fitLogisticRI(data.y, data.x, {"x1", "x2"}, data.g, 0.95, "g", 40);
        benchmark::DoNotOptimize(result);
        // Assigned rather than added, so the counters show the last fit, not a sum over
        // iterations.
        state.counters["passes"] = static_cast<double>(result->iterations);
        state.counters["logLik"] = result->logLikelihood;
    }
}

void BM_OrdinalRandomIntercept(benchmark::State& state) {
    const GlmmBenchData& data = ordinalData();
    for (auto _ : state) {
        auto result = zentra::MultilevelOrdinal::fitCumulativeRI(data.y, data.x, {"x1", "x2"}, data.g, 0.95, "g");
        benchmark::DoNotOptimize(result);
        state.counters["passes"] = static_cast<double>(result->iterations);
        state.counters["logLik"] = result->logLikelihood;
    }
}

// UseRealTime goes by wall-clock time, which also covers work done on other threads.
BENCHMARK(BM_LogisticRandomIntercept)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrdinalRandomIntercept)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
