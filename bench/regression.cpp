// Least squares at scale: 20 predictors on 5,000,000 rows (the fit alone, and the fit with its
// diagnostics: variance inflation, Breusch-Pagan, leverage and Cook's distance), plus the
// regression assumption audit on 100,000 rows with missing cells. Memory is reported as the
// peak resident growth during one call (VmHWM after clearing it), beside the input's own size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/numerics/split_mix64.h"
#include "core/regression/assumption_audit.h"
#include "core/regression/regression_diagnostics.h"
#include "core/regression/regression_tests.h"

namespace {

constexpr std::size_t kPredictors = 20;

struct Problem {
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    std::vector<std::string> names;
};

// Predictors share a common factor (correlations near 0.3) and the noise grows with x1.
Problem makeProblem(std::size_t rows) {
    Problem p;
    zentra::SplitMix64 g(20261214);
    const auto normalish = [&] {
        double s = 0;
        for (int i = 0; i < 4; ++i) s += g.nextUnitDouble();
        return (s - 2.0) * 1.7320508075688772;
    };
    p.x.assign(kPredictors, std::vector<double>(rows));
    p.y.resize(rows);
    // Appended, not "x" + text: GCC 12 warns falsely (-Wrestrict) on that form at -O2.
    for (std::size_t j = 0; j < kPredictors; ++j) p.names.push_back(std::string("x").append(std::to_string(j + 1)));
    for (std::size_t i = 0; i < rows; ++i) {
        const double common = normalish();
        double y = 3.0;
        for (std::size_t j = 0; j < kPredictors; ++j) {
            const double v = 50.0 + 10.0 * (0.6 * common + normalish());
            p.x[j][i] = v;
            y += 0.1 * static_cast<double>(j + 1) * v;
        }
        p.y[i] = y + (1.0 + 0.02 * std::abs(p.x[0][i] - 50.0)) * normalish();
    }
    return p;
}

const Problem& bigProblem() {
    static const Problem p = makeProblem(5'000'000);
    return p;
}

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Resets the peak resident size so the next VmHWM reading covers only what follows.
long startPeakWindow() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return statusKb("VmRSS:");
}

void reportMemory(benchmark::State& state, long rssBeforeKb, std::size_t inputBytes) {
    state.counters["peak_extra_MB"] = static_cast<double>(statusKb("VmHWM:") - rssBeforeKb) / 1024.0;
    state.counters["input_MB"] = static_cast<double>(inputBytes) / (1024.0 * 1024.0);
}

void BM_OrdinaryLeastSquares20x5M(benchmark::State& state) {
    const Problem& p = bigProblem();
    const long before = startPeakWindow();
    for (auto _ : state) benchmark::DoNotOptimize(zentra::RegressionTests::ordinaryLeastSquares(p.x, p.names, p.y, 0.95));
    reportMemory(state, before, (kPredictors + 1) * p.y.size() * sizeof(double));
}
BENCHMARK(BM_OrdinaryLeastSquares20x5M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullDiagnostics20x5M(benchmark::State& state) {
    const Problem& p = bigProblem();
    const long before = startPeakWindow();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zentra::RegressionTests::ordinaryLeastSquares(p.x, p.names, p.y, 0.95));
        benchmark::DoNotOptimize(zentra::VarianceInflation::factors(p.x, p.names));
        benchmark::DoNotOptimize(zentra::BreuschPagan::test(p.x, p.y));
        benchmark::DoNotOptimize(zentra::RegressionInfluence::cases(p.x, p.y));
    }
    reportMemory(state, before, (kPredictors + 1) * p.y.size() * sizeof(double));
}
BENCHMARK(BM_FullDiagnostics20x5M)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RegressionAudit20x100k(benchmark::State& state) {
    const Problem p = makeProblem(100'000);
    std::vector<std::vector<std::optional<double>>> x;
    for (const auto& column : p.x) x.emplace_back(column.begin(), column.end());
    std::vector<std::optional<double>> y(p.y.begin(), p.y.end());
    for (std::size_t i = 0; i < y.size(); i += 97) x[i % kPredictors][i] = std::nullopt;
    for (auto _ : state) benchmark::DoNotOptimize(zentra::AssumptionAudit::regressionAudit(x, p.names, y));
}
BENCHMARK(BM_RegressionAudit20x100k)->Unit(benchmark::kMillisecond);

}  // namespace
