// Linear mixed models of realistic size: a correlated random intercept and slope on 200,000 rows
// in 2,000 clusters, and crossed random intercepts on 30,000 rows with 1,500 x 500 levels. The
// same slope model on 50,000 and 800,000 rows in the same 2,000 clusters shows how the time
// grows with the rows. With ZENTRA_BENCH_FILES set, the generated data are also written there as
// CSV (multilevel_slope.csv, multilevel_slope_<rows>.csv, multilevel_crossed.csv) so
// tools/multilevel_bench_beside_r.sh can time lme4::lmer on exactly the same rows.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_random.h"
#include "core/multilevel/linear_mixed_model.h"

namespace {

struct BenchData {
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> a, b;
};

using BenchRandom = zentra::bench::SplitMixRandom;

std::string levelName(char prefix, int index) {
    std::string name(1, prefix);
    name += std::to_string(index);
    return name;
}

void writeCsv(const BenchData& data, const std::string& name, bool crossed) {
    const char* folder = std::getenv("ZENTRA_BENCH_FILES");
    if (!folder) return;
    std::ofstream out(std::string(folder) + "/" + name);
    out.precision(17);
    out << (crossed ? "y,x,a,b\n" : "y,x,g\n");
    for (std::size_t i = 0; i < data.y.size(); ++i) {
        out << *data.y[i] << ',' << *data.x[0][i] << ',' << data.a[i];
        if (crossed) out << ',' << data.b[i];
        out << '\n';
    }
}

BenchData makeSlopeData(int perCluster) {
    BenchData d;
    BenchRandom random(20261214);
    for (int c = 0; c < 2000; ++c) {
        const double u0 = 1.2 * random.normal(), u1 = 0.4 * random.normal();
        for (int i = 0; i < perCluster; ++i) {
            const double x = random.normal();
            d.y.push_back(3 + 0.8 * x + u0 + u1 * x + random.normal());
            d.x[0].push_back(x);
            d.a.push_back(levelName('c', c));
        }
    }
    return d;
}

const BenchData& slopeData() {
    static const BenchData data = [] {
        BenchData d = makeSlopeData(100);
        writeCsv(d, "multilevel_slope.csv", false);
        return d;
    }();
    return data;
}

const BenchData& crossedData() {
    static const BenchData data = [] {
        BenchData d;
        BenchRandom random(7);
        std::vector<double> ua(1500), ub(500);
        for (double& u : ua) u = 0.9 * random.normal();
        for (double& u : ub) u = 0.6 * random.normal();
        for (int i = 0; i < 30000; ++i) {
            // Every level appears: A cycles through its levels, B is drawn at random.
            const int a = i % 1500;
            const int b = i < 500 ? i : static_cast<int>(random.uniform() * 500);
            const double x = random.normal();
            d.y.push_back(2 - 0.4 * x + ua[a] + ub[b] + random.normal());
            d.x[0].push_back(x);
            d.a.push_back(levelName('a', a));
            d.b.push_back(levelName('b', b));
        }
        writeCsv(d, "multilevel_crossed.csv", true);
        return d;
    }();
    return data;
}

void BM_RandomInterceptAndSlope(benchmark::State& state) {
    const BenchData& data = slopeData();
    const auto method = static_cast<zentra::MultilevelDFMethod>(state.range(0));
    for (auto _ : state) {
        auto result = zentra::MultilevelModel::fit(data.y, data.x, {"x"}, data.a, zentra::MultilevelEstimator::reml,
                                                   0.95, "g", std::string("x"), true, std::nullopt, "", method);
        benchmark::DoNotOptimize(result);
        state.counters["evaluations"] = static_cast<double>(result->iterations);
    }
}

// Argument: the rows (2,000 clusters of rows / 2,000 cases), Wald tests.
void BM_RandomSlopeRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const BenchData data = makeSlopeData(rows / 2000);
    writeCsv(data, "multilevel_slope_" + std::to_string(rows) + ".csv", false);
    for (auto _ : state) {
        auto result = zentra::MultilevelModel::fit(data.y, data.x, {"x"}, data.a, zentra::MultilevelEstimator::reml,
                                                   0.95, "g", std::string("x"), true, std::nullopt, "",
                                                   zentra::MultilevelDFMethod::wald);
        benchmark::DoNotOptimize(result);
        state.counters["evaluations"] = static_cast<double>(result->iterations);
    }
}

void BM_CrossedIntercepts(benchmark::State& state) {
    const BenchData& data = crossedData();
    const auto method = static_cast<zentra::MultilevelDFMethod>(state.range(0));
    for (auto _ : state) {
        auto result = zentra::MultilevelModel::fit(data.y, data.x, {"x"}, data.a, zentra::MultilevelEstimator::reml,
                                                   0.95, "a", std::nullopt, false, data.b, "b", method);
        benchmark::DoNotOptimize(result);
        state.counters["evaluations"] = static_cast<double>(result->iterations);
    }
}

// Argument: the df method (0 Wald, 2 Satterthwaite).
BENCHMARK(BM_RandomInterceptAndSlope)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RandomSlopeRows)->Arg(50000)->Arg(800000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CrossedIntercepts)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
