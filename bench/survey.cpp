// Design-based estimation on 1,000,000 rows in 50 strata of 40 PSUs each (2,000 PSUs, PSU labels
// reused across strata, so nested): a weighted mean, a weighted total, and survey least squares and
// survey logistic regression with 5 predictors, each with its Taylor-linearisation variance.
// With ZENTRA_BENCH_FILES set, the data are also written there as survey_bench.csv, so that
// tools/survey_bench.R can time the survey package on the very same rows right after.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/numerics/split_mix64.h"
#include "core/survey/survey_glm.h"
#include "core/survey/survey_regression.h"
#include "core/survey/weighted_estimators.h"

namespace {

using SurveyColumn = std::vector<std::optional<double>>;
// 50 x 40 gives 2,000 PSUs of 500 rows each. The row count must stay a multiple of the PSU count,
// or the leftover rows would spill into a 51st stratum.
constexpr std::size_t kSurveyRows = 1'000'000;
constexpr std::size_t kSurveyStrata = 50;
constexpr std::size_t kSurveyPsusPerStratum = 40;
// The coefficient list and the header of the written file are spelled out for five predictors and
// must change along with this number.
constexpr std::size_t kSurveyPredictors = 5;

// The weights are held twice with equal values: inside the design for the mean and total, and as a
// column of optionals for the two regressions.
struct SurveyProblem {
    zentra::SurveyDesign design;
    SurveyColumn y;
    SurveyColumn binary;
    std::vector<SurveyColumn> predictors;
    std::vector<std::string> names;
    SurveyColumn weights;
};

// Pads the number with zeros to four digits, so 7 with prefix 'h' becomes "h0007" and labels sort
// as text in numeric order.
std::string surveyLabel(char prefix, std::size_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%04zu", prefix, value);
    return text;
}

SurveyProblem makeSurveyProblem() {
    zentra::SplitMix64 g(58);
    // Approximates a standard normal by a sum of six uniforms: the sum has mean 3 and variance
    // 6/12, so subtracting 3 and scaling by sqrt(2) gives mean 0 and variance 1. Values cannot go
    // beyond about 4.24 either way.
    const auto normalish = [&] {
        double s = 0;
        for (int i = 0; i < 6; ++i) s += g.nextUnitDouble();
        return (s - 3.0) * std::sqrt(2.0);
    };
    SurveyProblem p;
    p.y.resize(kSurveyRows);
    p.binary.resize(kSurveyRows);
    p.weights.resize(kSurveyRows);
    p.predictors.assign(kSurveyPredictors, SurveyColumn(kSurveyRows));
    for (std::size_t j = 0; j < kSurveyPredictors; ++j) p.names.push_back(std::string("x").append(std::to_string(j + 1)));
    std::vector<std::string> strata(kSurveyRows);
    std::vector<std::string> clusters(kSurveyRows);
    std::vector<double> weights(kSurveyRows);
    const std::size_t psus = kSurveyStrata * kSurveyPsusPerStratum;
    const std::size_t perPsu = kSurveyRows / psus;
    const double beta[kSurveyPredictors] = {0.4, -0.3, 0.2, 0.1, -0.5};
    double psuEffect = 0.0;
    for (std::size_t i = 0; i < kSurveyRows; ++i) {
        // Rows of a PSU are consecutive. Row 20,500 falls in PSU 41, which is stratum 41 / 40 = 1
        // and cluster 41 % 40 = 1, so "h0001" and "p0001". As "p0001" occurs in every stratum, a
        // cluster is identified only together with its stratum.
        const std::size_t psu = i / perPsu;
        // Drawn at the first row of a PSU and kept for its other rows, which makes rows within a
        // PSU correlated; a fresh draw per row would remove the clustering.
        if (i % perPsu == 0) psuEffect = normalish();
        strata[i] = surveyLabel('h', psu / kSurveyPsusPerStratum);
        clusters[i] = surveyLabel('p', psu % kSurveyPsusPerStratum);
        weights[i] = 10.0 + 90.0 * g.nextUnitDouble();
        double eta = 0.0;
        for (std::size_t j = 0; j < kSurveyPredictors; ++j) {
            // Only the first predictor carries part of the PSU effect, so it also varies between
            // PSUs.
            const double v = normalish() + (j == 0 ? 0.3 * psuEffect : 0.0);
            p.predictors[j][i] = v;
            eta += beta[j] * v;
        }
        // The factor 5 turns the x1 coefficient 0.4 into a slope of 2, but x1 and y also share the
        // PSU effect, so a fit without that effect finds about 2 + 2 x 0.3 / 1.09 = 2.55.
        p.y[i] = 50.0 + 5.0 * eta + 2.0 * psuEffect + 4.0 * normalish();
        // Draws a 0/1 outcome from a logistic model: with eta and the PSU effect both 0, the
        // chance of a 1 is 1 / (1 + exp(0.5)), about 0.38.
        p.binary[i] = g.nextUnitDouble() < 1.0 / (1.0 + std::exp(-(eta - 0.5 + 0.3 * psuEffect))) ? 1.0 : 0.0;
        p.weights[i] = weights[i];
    }
    // The vectors are copied, not moved, because the file writing below still reads them.
    p.design = zentra::SurveyDesign{weights, strata, clusters, std::nullopt, std::nullopt, 0.95};
    if (const char* dir = std::getenv("ZENTRA_BENCH_FILES")) {
        const std::string path = std::string(dir) + "/survey_bench.csv";
        // If the file cannot be opened, it is skipped and the benchmarks still run.
        if (std::FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs("stratum,psu,w,y,b,x1,x2,x3,x4,x5\n", f);
            for (std::size_t i = 0; i < kSurveyRows; ++i) {
                // 17 significant digits let a reader recover exactly the same doubles; the 0/1
                // outcome needs no more than %g.
                std::fprintf(f, "%s,%s,%.17g,%.17g,%g", strata[i].c_str(), clusters[i].c_str(), weights[i], *p.y[i],
                             *p.binary[i]);
                for (std::size_t j = 0; j < kSurveyPredictors; ++j) std::fprintf(f, ",%.17g", *p.predictors[j][i]);
                std::fputc('\n', f);
            }
            std::fclose(f);
        }
    }
    return p;
}

// Built on the first call and shared by all four benchmarks, so the rows are generated, and the
// file written, at most once per process. Each benchmark calls this before its loop to keep that
// work out of the timing.
const SurveyProblem& surveyProblem() {
    static const SurveyProblem p = makeSurveyProblem();
    return p;
}

void BM_SurveyMean1M(benchmark::State& state) {
    const auto& p = surveyProblem();
    // Declared outside the loop so that the last pass's estimate is still there to print.
    std::optional<zentra::WeightedEstimate> mean;
    for (auto _ : state) {
        mean = zentra::WeightedEstimators::mean(p.y, p.design);
        benchmark::DoNotOptimize(mean);
    }
    // Printed so the survey package's figures on the same rows can be set beside them.
    if (mean) std::fprintf(stderr, "mean %.10g (SE %.10g)\n", mean->estimate, mean->standardError);
}
BENCHMARK(BM_SurveyMean1M)->Unit(benchmark::kMillisecond);

void BM_SurveyTotal1M(benchmark::State& state) {
    const auto& p = surveyProblem();
    for (auto _ : state) benchmark::DoNotOptimize(zentra::WeightedEstimators::total(p.y, p.design));
}
BENCHMARK(BM_SurveyTotal1M)->Unit(benchmark::kMillisecond);

void BM_SurveyLeastSquares5x1M(benchmark::State& state) {
    const auto& p = surveyProblem();
    std::optional<zentra::SurveyRegressionResult> fit;
    for (auto _ : state) {
        fit = zentra::SurveyRegression::weightedLeastSquares(p.predictors, p.names, p.y, p.weights, p.design.strata,
                                                            p.design.clusters, 0.95);
        benchmark::DoNotOptimize(fit);
    }
    // Entry 1 is printed as x1, which relies on the intercept being entry 0; the size check guards
    // that index.
    if (fit && fit->coefficients.size() > 1)
        std::fprintf(stderr, "gaussian x1 %.10g (SE %.10g)\n", fit->coefficients[1].estimate,
                     fit->coefficients[1].standardError);
}
BENCHMARK(BM_SurveyLeastSquares5x1M)->Unit(benchmark::kMillisecond);

void BM_SurveyLogistic5x1M(benchmark::State& state) {
    const auto& p = surveyProblem();
    std::int64_t iterations = 0;
    std::optional<zentra::SurveyGLMResult> last;
    for (auto _ : state) {
        auto fit = zentra::SurveyGLM::fit(zentra::SurveyGLMFamily::logistic, p.predictors, p.names, p.binary,
                                                p.weights, p.design.strata, p.design.clusters, 0.95);
        // A failed fit shows up as -1 in the irls_iterations counter instead of stopping the
        // benchmark.
        iterations = fit ? fit->iterations : -1;
        benchmark::DoNotOptimize(fit);
        last = fit;
    }
    if (last && last->coefficients.size() > 1)
        std::fprintf(stderr, "logistic x1 %.10g (SE %.10g)\n", last->coefficients[1].estimate,
                     last->coefficients[1].standardError);
    state.counters["irls_iterations"] = static_cast<double>(iterations);
}
BENCHMARK(BM_SurveyLogistic5x1M)->Unit(benchmark::kMillisecond);

}  // namespace
