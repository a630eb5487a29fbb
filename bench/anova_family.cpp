// The model-based comparisons on large inputs: a 3 x 4 x 5 factorial ANOVA (Type III, seven
// terms) on 1,000,000 rows, a repeated-measures ANOVA with 6 conditions on 100,000 subjects,
// an ANCOVA with two covariates and a MANOVA with four outcomes on 1,000,000 rows.
//
// Factor labels are short texts drawn unevenly, so the cells differ in size; the outcome is
// normal around cell effects. Inputs are generated once; each iteration runs the whole analysis
// from the label columns, as the application would hand them over.
//
// A first run (release build, 2026-12-14, on a machine shared with other builds): factorial
// 3 x 4 x 5 on 1,000,000 rows 344 ms; ANCOVA 658 ms; MANOVA 473 ms; repeated measures with
// k = 6 on 100,000 subjects 9.6 ms.
#include <benchmark/benchmark.h>

#include "core/compare/ancova.h"
#include "core/compare/factorial_anova.h"
#include "core/compare/manova.h"
#include "core/compare/repeated_measures_anova.h"

#include <random>
#include <string>
#include <vector>

namespace {

struct FactorialInput {
    std::vector<double> y;
    std::vector<std::vector<std::string>> factors;
    std::vector<std::string> names{"A", "B", "C"};
};

const FactorialInput& factorialInput() {
    static const FactorialInput input = [] {
        FactorialInput in;
        constexpr std::size_t rows = 1'000'000;
        const std::vector<std::size_t> levels{3, 4, 5};
        in.factors.assign(3, {});
        std::mt19937_64 rng(20261214);
        std::normal_distribution<double> noise(0.0, 4.0);
        for (auto& column : in.factors) column.reserve(rows);
        in.y.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            double mean = 20.0;
            for (std::size_t f = 0; f < 3; ++f) {
                std::discrete_distribution<std::size_t> pick(levels[f], 0.0, 1.0, [](double x) { return 1.0 + x; });
                const std::size_t level = pick(rng);
                std::string label(1, static_cast<char>('a' + f));
                label += std::to_string(level + 1);
                in.factors[f].push_back(std::move(label));
                mean += 0.5 * static_cast<double>(level) * static_cast<double>(f + 1);
            }
            in.y.push_back(mean + noise(rng));
        }
        return in;
    }();
    return input;
}

void BM_FactorialANOVA3x4x5(benchmark::State& state) {
    const FactorialInput& in = factorialInput();
    for (auto _ : state) {
        auto result = zentra::FactorialANOVATests::nWay(in.y, in.factors, in.names);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.y.size()));
}
BENCHMARK(BM_FactorialANOVA3x4x5)->Unit(benchmark::kMillisecond);

void BM_ANCOVATwoCovariates(benchmark::State& state) {
    const FactorialInput& in = factorialInput();
    std::vector<std::vector<double>> covariates(2);
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (auto& column : covariates)
        for (std::size_t i = 0; i < in.y.size(); ++i) column.push_back(normal(rng));
    const std::vector<std::string> names{"x1", "x2"};
    for (auto _ : state) {
        auto result = zentra::ANCOVATests::test(in.y, in.factors[1], covariates, names, "B");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.y.size()));
}
BENCHMARK(BM_ANCOVATwoCovariates)->Unit(benchmark::kMillisecond);

void BM_MANOVAFourOutcomes(benchmark::State& state) {
    const FactorialInput& in = factorialInput();
    std::vector<std::vector<double>> outcomes(4);
    std::mt19937_64 rng(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t i = 0; i < in.y.size(); ++i) outcomes[j].push_back(in.y[i] * 0.1 * static_cast<double>(j + 1) + normal(rng));
    const std::vector<std::string> names{"y1", "y2", "y3", "y4"};
    for (auto _ : state) {
        auto result = zentra::MultivariateANOVA::test(outcomes, names, in.factors[2], "C");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.y.size()));
}
BENCHMARK(BM_MANOVAFourOutcomes)->Unit(benchmark::kMillisecond);

void BM_RepeatedMeasuresK6(benchmark::State& state) {
    constexpr std::size_t subjects = 100'000;
    constexpr std::size_t k = 6;
    std::vector<std::vector<double>> columns(k);
    std::mt19937_64 rng(5);
    std::normal_distribution<double> person(0.0, 3.0), noise(0.0, 1.0);
    for (std::size_t i = 0; i < subjects; ++i) {
        const double level = person(rng);
        for (std::size_t c = 0; c < k; ++c)
            columns[c].push_back(50.0 + level + 0.2 * static_cast<double>(c) + noise(rng) * (1.0 + 0.2 * static_cast<double>(c)));
    }
    const std::vector<std::string> names{"t1", "t2", "t3", "t4", "t5", "t6"};
    for (auto _ : state) {
        auto result = zentra::RepeatedMeasuresANOVA::test(columns, names);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(subjects));
}
BENCHMARK(BM_RepeatedMeasuresK6)->Unit(benchmark::kMillisecond);

}  // namespace
