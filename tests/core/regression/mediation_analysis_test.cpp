#include "core/regression/mediation_analysis.h"

#include "core/numerics/split_mix64.h"
#include "regression_test_support.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using regression_test::fixturePath;
using regression_test::readNumericCsv;
using regression_test::readReference;

using OptionalColumn = std::vector<std::optional<double>>;

OptionalColumn mediationColumn(const std::vector<double>& values) {
    return OptionalColumn(values.begin(), values.end());
}

void expectRelativelyNear(double actual, double expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::abs(expected))) << what;
}

// A noisy mediation chain x -> m -> y of n cases, drawn from a fixed stream.
struct MediationData {
    OptionalColumn x, m, y;
};

MediationData simulatedMediation(std::size_t n, std::uint64_t seed, double aPath, double bPath,
                                 double noise) {
    SplitMix64 g(seed);
    const auto roughNormal = [&] {
        double s = 0;
        for (int i = 0; i < 6; ++i) s += g.nextUnitDouble();
        return (s - 3.0) * std::sqrt(2.0);
    };
    MediationData d;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = roughNormal();
        const double m = aPath * x + roughNormal();
        const double y = bPath * m + 0.1 * x + noise * roughNormal();
        d.x.push_back(x);
        d.m.push_back(m);
        d.y.push_back(y);
    }
    return d;
}

// ---- mediation ---------------------------------------------------------------------------------

// Reference: tools/survival_mediation_reference.R — lm(m ~ x + cv), lm(y ~ m + x + cv),
// lm(y ~ x + cv) on the simulated 200-case set, and boot::boot (R = 5000) percentile intervals
// of the indirect effect.
TEST(MediationAnalysisTest, PathsEqualLmAndTheBootstrapAgreesWithBootWithinMonteCarloError) {
    const auto data = readNumericCsv(fixturePath("mediation_sim.csv"));
    const auto ref = readReference(fixturePath("mediation_r_reference.txt"));
    const auto result = MediationAnalysis::simpleMediation(
        mediationColumn(data.column("x")), mediationColumn(data.column("m")),
        mediationColumn(data.column("y")), {mediationColumn(data.column("cv"))}, 5000, 0.95,
        MediationAnalysis::kDefaultSeed);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->n, 200);
    const std::pair<const MediationPath*, const char*> paths[] = {
        {&result->a, "mediation.a"},
        {&result->b, "mediation.b"},
        {&result->cPrime, "mediation.cprime"},
        {&result->cTotal, "mediation.c"}};
    for (const auto& [path, key] : paths) {
        const auto& r = ref.at(key);
        expectRelativelyNear(path->estimate, r[0], 1e-10, key);
        expectRelativelyNear(path->standardError, r[1], 1e-10, key);
        expectRelativelyNear(path->t, r[2], 1e-10, key);
        EXPECT_NEAR(path->pValue / r[3], 1.0, 1e-6) << key;
    }
    EXPECT_EQ(result->a.label, "a (X → M)");
    EXPECT_EQ(result->b.label, "b (M → Y)");
    EXPECT_EQ(result->cPrime.label, "c′ (direct)");
    EXPECT_EQ(result->cTotal.label, "c (total)");
    EXPECT_DOUBLE_EQ(result->indirect, result->a.estimate * result->b.estimate);
    ASSERT_TRUE(result->proportionMediated);
    EXPECT_DOUBLE_EQ(*result->proportionMediated, result->indirect / result->cTotal.estimate);

    // Two independent bootstraps of 5000 resamples: each 2.5 % quantile carries a Monte-Carlo
    // error of about 0.04 bootstrap SDs, so 0.2 SD is four times their difference's spread.
    EXPECT_EQ(result->bootstrapSamples, 5000);
    const double sd = ref.at("mediation.boot.sd")[0];
    EXPECT_NEAR(result->bootLower, ref.at("mediation.boot.perc95")[0], 0.2 * sd);
    EXPECT_NEAR(result->bootUpper, ref.at("mediation.boot.perc95")[1], 0.2 * sd);
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::ready);
    EXPECT_EQ(result->readiness.minimumRequired, "Numeric X, M, Y with ≥ 6 complete cases");
    EXPECT_EQ(result->readiness.totalRows, 200);
    EXPECT_EQ(result->readiness.validCases, 200);
    EXPECT_FALSE(result->readiness.usableGroups);
}

// The interval is a fixed function of the data and the seed: one SplitMix64 stream, N draws of
// `next() % N` per resample, resamples one after another. A plain sequential bootstrap written
// here with Eigen's solver must give the same bounds, whatever threads the analysis used.
TEST(MediationAnalysisTest, BootstrapFollowsOneSeededStreamAndRepeatsExactly) {
    const auto d = simulatedMediation(300, 11, 0.4, 0.3, 1.0);
    const std::uint64_t seed = 987654321;
    const auto first = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 1000, 0.95, seed);
    const auto second = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 1000, 0.95, seed);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    const auto other = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 1000, 0.95, seed + 1);
    ASSERT_TRUE(other);
    EXPECT_NE(first->bootLower, other->bootLower);

    const std::size_t n = d.x.size();
    SplitMix64 stream(seed);
    std::vector<double> estimates;
    for (int r = 0; r < 1000; ++r) {
        Eigen::MatrixXd A(n, 2), B(n, 3);
        Eigen::VectorXd mv(n), yv(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto row = static_cast<std::size_t>(stream.next() % n);
            A.row(static_cast<Eigen::Index>(i)) << 1.0, *d.x[row];
            B.row(static_cast<Eigen::Index>(i)) << 1.0, *d.m[row], *d.x[row];
            mv(static_cast<Eigen::Index>(i)) = *d.m[row];
            yv(static_cast<Eigen::Index>(i)) = *d.y[row];
        }
        const Eigen::VectorXd a = A.colPivHouseholderQr().solve(mv);
        const Eigen::VectorXd b = B.colPivHouseholderQr().solve(yv);
        estimates.push_back(a(1) * b(1));
    }
    std::sort(estimates.begin(), estimates.end());
    EXPECT_EQ(first->bootstrapSamples, 1000);
    EXPECT_NEAR(first->bootLower, estimates[25], 1e-12);
    EXPECT_NEAR(first->bootUpper, estimates[974], 1e-12);
}

// Columns far from 0 (years, sums of large scores) must not cost the fits their digits: moving
// x, m and y by 1e8 leaves every slope, standard error and bootstrap estimate where it was.
TEST(MediationAnalysisTest, LargeOffsetsLeaveTheEstimatesAlone) {
    const auto d = simulatedMediation(150, 17, 0.4, 0.4, 1.0);
    const auto shifted = [](const OptionalColumn& column, double by) {
        OptionalColumn out;
        for (const auto& v : column) out.push_back(*v + by);
        return out;
    };
    const auto near = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 1000, 0.95, 5);
    const auto far = MediationAnalysis::simpleMediation(shifted(d.x, 1e8), shifted(d.m, -3e8),
                                                        shifted(d.y, 2e8), {}, 1000, 0.95, 5);
    ASSERT_TRUE(near && far);
    for (const auto& [a, b] : {std::pair{near->a, far->a}, std::pair{near->b, far->b},
                               std::pair{near->cPrime, far->cPrime}, std::pair{near->cTotal, far->cTotal}}) {
        EXPECT_NEAR(a.estimate, b.estimate, 1e-7 * std::abs(a.estimate)) << a.label;
        EXPECT_NEAR(a.standardError, b.standardError, 1e-7 * a.standardError) << a.label;
    }
    EXPECT_EQ(far->bootstrapSamples, 1000);
    EXPECT_NEAR(near->bootLower, far->bootLower, 1e-7 * std::abs(near->bootLower));
    EXPECT_NEAR(near->bootUpper, far->bootUpper, 1e-7 * std::abs(near->bootUpper));

    // Moderation: moving y changes only the intercept; the intercept's own standard error, which
    // is carried back from the centred fit, is compared with lm's on mtcars above.
    const auto mod = MediationAnalysis::moderation(d.x, d.m, d.y, {}, {}, "X", "W");
    const auto modFar = MediationAnalysis::moderation(d.x, d.m, shifted(d.y, 1e8), {}, {}, "X", "W");
    ASSERT_TRUE(mod && modFar);
    for (std::size_t j = 1; j < mod->coefficients.size(); ++j)
        EXPECT_NEAR(mod->coefficients[j].estimate, modFar->coefficients[j].estimate,
                    1e-7 * std::abs(mod->coefficients[j].estimate));
    EXPECT_NEAR(modFar->coefficients[0].estimate - mod->coefficients[0].estimate, 1e8, 1e-3);
}

TEST(MediationAnalysisTest, PercentileIndices) {
    struct Case {
        std::int64_t count;
        double level;
        std::int64_t lower, upper;
    };
    const Case cases[] = {
        {5000, 0.95, 125, 4874},
        {120, 0.95, 3, 116},
        {1000, 1.0, 0, 998},     // h = 0.0005
        {1000, 1.5, 0, 998},
        {1000, 0.001, 499, 499}, // h = 0.4995
        {1000, 0.0, 499, 499},
        {1, 0.95, 0, 0},
    };
    for (const auto& c : cases) {
        const auto indices = MediationAnalysis::bootstrapPercentileIndices(c.count, c.level);
        EXPECT_EQ(indices.lower, c.lower) << c.count << " at " << c.level;
        EXPECT_EQ(indices.upper, c.upper) << c.count << " at " << c.level;
    }
}

TEST(MediationAnalysisTest, CompleteCasesAndResampleCount) {
    // Four complete rows (the fifth and sixth are incomplete) give nothing; five are analysed.
    OptionalColumn x{1.0, 2.0, 3.5, 4.0, 5.0, std::nullopt};
    OptionalColumn m{2.1, 2.9, 4.4, 4.1, std::nullopt, 3.0};
    OptionalColumn y{1.0, 3.2, 2.8, 5.1, 4.0, 2.0};
    EXPECT_FALSE(MediationAnalysis::simpleMediation(x, m, y, {}, 200, 0.95, 1));
    m[4] = 6.3;
    const auto five = MediationAnalysis::simpleMediation(x, m, y, {}, 200, 0.95, 1);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->n, 5);
    // Many resamples of five rows repeat rows until a fit is singular; those add nothing.
    EXPECT_GE(five->bootstrapSamples, 100);
    EXPECT_LT(five->bootstrapSamples, 200);
    // A covariate raises the minimum by one.
    const OptionalColumn cov{0.3, -1.0, 0.5, 2.0, 1.1, 0.0};
    EXPECT_FALSE(MediationAnalysis::simpleMediation(x, m, y, {cov}, 200, 0.95, 1));

    // Fewer than 200 requested resamples still run 200.
    const auto d = simulatedMediation(80, 5, 0.5, 0.5, 1.0);
    const auto few = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 10, 0.95, 3);
    ASSERT_TRUE(few);
    EXPECT_EQ(few->bootstrapSamples, 200);
    const auto same = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 200, 0.95, 3);
    ASSERT_TRUE(same);
    EXPECT_EQ(*few, *same);
}

TEST(MediationAnalysisTest, RefusedInputs) {
    const auto d = simulatedMediation(60, 5, 0.5, 0.5, 1.0);
    OptionalColumn shortColumn(d.y.begin(), d.y.end() - 1);
    EXPECT_FALSE(MediationAnalysis::simpleMediation(d.x, d.m, shortColumn, {}, 200, 0.95, 1));
    EXPECT_FALSE(MediationAnalysis::simpleMediation(d.x, d.m, d.y, {shortColumn}, 200, 0.95, 1));
    // A constant mediator makes design B singular.
    const OptionalColumn constant(d.x.size(), 2.0);
    EXPECT_FALSE(MediationAnalysis::simpleMediation(d.x, constant, d.y, {}, 200, 0.95, 1));
    // A request for billions of resamples is refused rather than run for days.
    EXPECT_FALSE(MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 4'000'000'000, 0.95, 1));
}

TEST(MediationAnalysisTest, CancelStopsTheBootstrap) {
    const auto d = simulatedMediation(2000, 8, 0.4, 0.4, 1.0);
    std::atomic<int> polls{0};
    const auto result = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 5000, 0.95, 1,
                                                           [&] { return ++polls > 3; });
    EXPECT_FALSE(result);
    EXPECT_LT(polls.load(), 200);
    const auto kept = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 300, 0.95, 1,
                                                         [] { return false; });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bootstrapSamples, 300);
}

TEST(MediationAnalysisTest, ZeroTotalEffectLeavesProportionMediatedEmpty) {
    // y = x² over x symmetric about 0: the total slope of y on x is exactly 0.
    OptionalColumn x, m, y;
    SplitMix64 g(3);
    for (int rep = 0; rep < 12; ++rep)
        for (int v = -2; v <= 2; ++v) {
            x.push_back(v);
            m.push_back(0.5 * v + g.nextUnitDouble());
            y.push_back(static_cast<double>(v * v));
        }
    const auto result = MediationAnalysis::simpleMediation(x, m, y, {}, 200, 0.95, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->cTotal.estimate, 0.0);
    EXPECT_FALSE(result->proportionMediated);
}

TEST(MediationAnalysisTest, Cautions) {
    const std::string smallSample =
        "Small sample for mediation; bootstrap intervals are wide and unstable below about 50 cases.";
    const std::string disagree =
        "The Sobel test and the bootstrap interval disagree; report the bootstrap interval (the "
        "Sobel test assumes a normal sampling distribution the indirect effect rarely has).";
    // Strong paths: both tests agree, so only the sample size can raise a caution.
    const auto d = simulatedMediation(50, 21, 1.0, 1.0, 0.5);
    const auto fifty = MediationAnalysis::simpleMediation(d.x, d.m, d.y, {}, 500, 0.95, 2);
    ASSERT_TRUE(fifty);
    EXPECT_TRUE(fifty->readiness.issues.empty());
    EXPECT_EQ(fifty->readiness.status, AnalysisReadinessStatus::ready);
    const OptionalColumn x49(d.x.begin(), d.x.end() - 1), m49(d.m.begin(), d.m.end() - 1),
        y49(d.y.begin(), d.y.end() - 1);
    const auto fortyNine = MediationAnalysis::simpleMediation(x49, m49, y49, {}, 500, 0.95, 2);
    ASSERT_TRUE(fortyNine);
    ASSERT_EQ(fortyNine->readiness.issues.size(), 1u);
    EXPECT_EQ(fortyNine->readiness.issues[0].message, smallSample);
    EXPECT_EQ(fortyNine->readiness.status, AnalysisReadinessStatus::caution);

    // A weak a path: the Sobel test (normal theory) misses what the skewed bootstrap
    // distribution of a·b excludes from zero. Data found by a search over seeds.
    const auto weak = simulatedMediation(60, 6, 0.12, 0.5, 1.0);
    const auto split = MediationAnalysis::simpleMediation(weak.x, weak.m, weak.y, {}, 5000, 0.95, 20260803);
    ASSERT_TRUE(split);
    const bool sobel = !(split->sobelP >= 0.05);
    const bool boot = split->bootLower > 0 || split->bootUpper < 0;
    ASSERT_NE(sobel, boot) << split->sobelP << " " << split->bootLower << " " << split->bootUpper;
    ASSERT_EQ(split->readiness.issues.size(), 1u);
    EXPECT_EQ(split->readiness.issues[0].message, disagree);
    EXPECT_EQ(split->readiness.issues[0].status, AnalysisReadinessStatus::caution);
}

// ---- moderation --------------------------------------------------------------------------------

// Reference: tools/survival_mediation_reference.R — lm(mpg ~ hp * wt + qsec, mtcars), and the
// simple slopes of hp at mean(wt) and ± sd(wt) from coef() and vcov() of that fit.
TEST(ModerationAnalysisTest, CoefficientsAndSimpleSlopesEqualLm) {
    const auto data = readNumericCsv(fixturePath("mtcars.csv"));
    const auto ref = readReference(fixturePath("mediation_r_reference.txt"));
    const auto result = MediationAnalysis::moderation(
        mediationColumn(data.column("hp")), mediationColumn(data.column("wt")),
        mediationColumn(data.column("mpg")), {mediationColumn(data.column("qsec"))}, {"qsec"}, "hp", "wt");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->n, 32);
    const std::vector<std::string> labels{"(Intercept)", "hp", "wt", "qsec", "hp × wt"};
    ASSERT_EQ(result->coefficients.size(), labels.size());
    for (std::size_t j = 0; j < labels.size(); ++j) {
        const auto& c = result->coefficients[j];
        EXPECT_EQ(c.label, labels[j]);
        expectRelativelyNear(c.estimate, ref.at("moderation.mtcars.estimate")[j], 1e-10, c.label);
        expectRelativelyNear(c.standardError, ref.at("moderation.mtcars.se")[j], 1e-10, c.label);
        expectRelativelyNear(c.t, ref.at("moderation.mtcars.t")[j], 1e-10, c.label);
        EXPECT_NEAR(c.pValue / ref.at("moderation.mtcars.p")[j], 1.0, 1e-6) << c.label;
    }
    EXPECT_EQ(result->interaction, result->coefficients.back());
    EXPECT_NEAR(result->rSquared, ref.at("moderation.mtcars.r2")[0], 1e-12);

    const std::vector<std::string> slopeLabels{"wt − 1 SD", "wt mean", "wt + 1 SD"};
    ASSERT_EQ(result->simpleSlopes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& s = result->simpleSlopes[i];
        EXPECT_EQ(s.label, slopeLabels[i]);
        EXPECT_NEAR(s.moderatorValue, ref.at("moderation.mtcars.w0")[i], 1e-12);
        expectRelativelyNear(s.slope, ref.at("moderation.mtcars.slope")[i], 1e-10, s.label);
        expectRelativelyNear(s.standardError, ref.at("moderation.mtcars.slopeSE")[i], 1e-9, s.label);
        EXPECT_NEAR(s.pValue / ref.at("moderation.mtcars.slopeP")[i], 1.0, 1e-6) << s.label;
    }
    // The minus of "− 1 SD" is U+2212, not a hyphen.
    EXPECT_NE(result->simpleSlopes[0].label.find("\xE2\x88\x92"), std::string::npos);

    ASSERT_EQ(result->readiness.issues.size(), 1u);
    EXPECT_EQ(result->readiness.issues[0].message,
              "Small sample for an interaction; power for moderation is low below about 50 cases.");
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(result->readiness.minimumRequired, "Numeric X, W, Y with ≥ 9 complete cases");
}

TEST(ModerationAnalysisTest, CompleteCasesAndRefusals) {
    OptionalColumn x{1, 2, 3, 4, 5, 6, 7, 8, 9};
    OptionalColumn w{2, 1, 4, 3, 6, 5, 8, 9, std::nullopt};
    OptionalColumn y{3, 1, 4, 1, 5, 9, 2, 6, 5};
    // Eight complete rows are analysed; seven are not.
    const auto eight = MediationAnalysis::moderation(x, w, y, {}, {}, "X", "W");
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->n, 8);
    EXPECT_EQ(eight->readiness.minimumRequired, "Numeric X, W, Y with ≥ 8 complete cases");
    EXPECT_EQ(eight->coefficients.back().label, "X × W");
    y[0] = std::nullopt;
    EXPECT_FALSE(MediationAnalysis::moderation(x, w, y, {}, {}, "X", "W"));
    y[0] = 3;
    // Covariate names must match the covariate columns.
    const OptionalColumn cov{1, 0, 1, 0, 1, 1, 0, 0, 1};
    EXPECT_FALSE(MediationAnalysis::moderation(x, w, y, {cov}, {}, "X", "W"));
    EXPECT_FALSE(MediationAnalysis::moderation(x, w, OptionalColumn(8, 1.0), {}, {}, "X", "W"));
    // A constant moderator is collinear with the intercept.
    EXPECT_FALSE(MediationAnalysis::moderation(x, OptionalColumn(9, 4.0), y, {}, {}, "X", "W"));
}

TEST(ModerationAnalysisTest, SmallSampleCautionBelowFifty) {
    const auto d = simulatedMediation(50, 9, 0.5, 0.5, 1.0);
    const auto fifty = MediationAnalysis::moderation(d.x, d.m, d.y, {}, {}, "X", "W");
    ASSERT_TRUE(fifty);
    EXPECT_TRUE(fifty->readiness.issues.empty());
    EXPECT_EQ(fifty->readiness.status, AnalysisReadinessStatus::ready);
    const OptionalColumn x(d.x.begin(), d.x.end() - 1), w(d.m.begin(), d.m.end() - 1),
        y(d.y.begin(), d.y.end() - 1);
    const auto fortyNine = MediationAnalysis::moderation(x, w, y, {}, {}, "X", "W");
    ASSERT_TRUE(fortyNine);
    EXPECT_EQ(fortyNine->readiness.issues.size(), 1u);
}

}  // namespace
}  // namespace zentra
