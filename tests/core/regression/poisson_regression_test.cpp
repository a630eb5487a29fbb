#include "core/regression/poisson_regression.h"

#include "glm_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using glm_test::glmPresent;
using glm_test::glmRef;
using glm_test::glmRelativelyNear;
using glm_test::loadGlmCase;
using Status = AnalysisReadinessStatus;

constexpr double kPoissonTestNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> poissonRamp(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i + 1);
    return v;
}

std::string poissonOnlyIssue(const PoissonRegressionResult& r) {
    EXPECT_EQ(r.readiness.issues.size(), 1u);
    return r.readiness.issues.empty() ? std::string() : r.readiness.issues.front().message;
}

// R: glm(family = poisson) with epsilon 1e-15 (tools/glm_reference.R), on warpbreaks
// (breaks ~ wool + tension), Seatbelts (rear ~ kms + PetrolPrice + law: counts in the hundreds,
// which a Newton start at 0 cannot reach) and x = 1..8 against 0,1,0,2,1,3,2,4.
TEST(PoissonRegression, MatchesRGlmPoisson) {
    for (const std::string name : {"warpbreaks", "seatbelts", "poisson_small"}) {
        SCOPED_TRACE(name);
        const auto data = loadGlmCase(name);
        ASSERT_FALSE(data.outcome.empty());
        const auto r = PoissonRegressionTests::poisson(data.predictors, data.names, data.outcome, 0.95);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->converged) << r->readiness.issues.front().message;
        ASSERT_EQ(r->coefficients.size(), data.predictors.size() + 1);
        for (std::size_t j = 0; j < r->coefficients.size(); ++j) {
            const auto& c = r->coefficients[j];
            EXPECT_EQ(c.name, j == 0 ? std::string("Intercept") : data.names[j - 1]);
            EXPECT_TRUE(glmRelativelyNear(c.estimate, glmRef(name + ".estimate")[j], 1e-6));
            EXPECT_TRUE(glmRelativelyNear(c.standardError, glmRef(name + ".se")[j], 1e-4));
            EXPECT_TRUE(glmRelativelyNear(c.z, glmRef(name + ".z")[j], 1e-4));
            if (glmRef(name + ".p")[j] > 0) {
                EXPECT_TRUE(glmRelativelyNear(c.pValue, glmRef(name + ".p")[j], 1e-3));
            }
            EXPECT_TRUE(glmRelativelyNear(c.lowerBound, glmRef(name + ".ci95.lower")[j], 1e-4));
            EXPECT_TRUE(glmRelativelyNear(c.upperBound, glmRef(name + ".ci95.upper")[j], 1e-4));
            EXPECT_DOUBLE_EQ(c.rateRatio, std::exp(c.estimate));
            EXPECT_DOUBLE_EQ(c.rateRatioUpperBound, std::exp(c.upperBound));
        }
        EXPECT_TRUE(glmRelativelyNear(r->logLikelihood, glmRef(name + ".loglik")[0], 1e-8));
        EXPECT_TRUE(glmRelativelyNear(r->residualDeviance, glmRef(name + ".deviance")[0], 1e-8));
        EXPECT_EQ(r->residualDegreesOfFreedom, static_cast<std::int64_t>(glmRef(name + ".df.residual")[0]));
        EXPECT_DOUBLE_EQ(r->dispersion, r->residualDeviance / static_cast<double>(r->residualDegreesOfFreedom));
    }
}

TEST(PoissonRegression, OverdispersionAndSmallSampleCautions) {
    // warpbreaks: deviance 210.39 on 50 df (R), dispersion 4.2078.
    const auto data = loadGlmCase("warpbreaks");
    const auto r = PoissonRegressionTests::poisson(data.predictors, data.names, data.outcome, 0.95);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->readiness.issues.size(), 1u);
    EXPECT_EQ(r->readiness.issues[0].message,
              "The residual deviance per degree of freedom is 4.21, which is well above 1. This signals "
              "overdispersion (the variance exceeds the mean). Poisson standard errors are likely too small here; "
              "consider a negative binomial or quasi-Poisson model.");
    EXPECT_EQ(r->readiness.status, Status::caution);
    EXPECT_EQ(r->readiness.minimumRequired,
              "a converged fit on count data, ideally 10+ cases per predictor with no strong overdispersion");

    // x = 1..8 against 0,1,0,2,1,3,2,4: deviance 3.19 on 6 df (R), no overdispersion; 8 cases for
    // one predictor.
    const auto small =
        PoissonRegressionTests::poisson({poissonRamp(8)}, {"x"}, std::vector<double>{0, 1, 0, 2, 1, 3, 2, 4}, 0.95);
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->converged);
    EXPECT_LE(small->iterations, 10);
    ASSERT_EQ(small->readiness.issues.size(), 1u);
    EXPECT_EQ(small->readiness.issues[0].message,
              "There are fewer than 10 cases per predictor (8 cases, 1 predictor(s)). Estimates may be unstable; "
              "treat this as exploratory.");
}

TEST(PoissonRegression, BlockedResults) {
    const auto x = poissonRamp(6);
    const std::string notCounts =
        "The outcome contains values that are not non-negative whole counts. Poisson regression needs a count "
        "outcome (0, 1, 2, ...).";
    for (const double bad : {1.5, -1.0, kPoissonTestNaN, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        const auto r = PoissonRegressionTests::poisson({x}, {"x"}, std::vector<double>{0, 1, 2, bad, 1, 0}, 0.95);
        ASSERT_TRUE(r);
        EXPECT_EQ(poissonOnlyIssue(*r), notCounts);
        EXPECT_EQ(r->iterations, 0);
        EXPECT_EQ(r->residualDegreesOfFreedom, 4);
        EXPECT_TRUE(r->coefficients.empty());
        EXPECT_TRUE(std::isnan(r->logLikelihood) && std::isnan(r->residualDeviance) && std::isnan(r->dispersion));
        EXPECT_EQ(r->readiness.minimumRequired, "a converged fit on count data, ideally 10+ cases per predictor");
    }

    // k + 1 complete rows are too few (residual df 0); k + 2 fit with residual df 1.
    const auto tooFew = PoissonRegressionTests::poisson({poissonRamp(2)}, {"x"}, std::vector<double>{1, 3}, 0.95);
    ASSERT_TRUE(tooFew);
    EXPECT_EQ(poissonOnlyIssue(*tooFew), "There are not enough complete cases (2) to estimate 2 coefficient(s).");
    EXPECT_EQ(tooFew->residualDegreesOfFreedom, 0);
    const auto enough = PoissonRegressionTests::poisson({poissonRamp(3)}, {"x"}, std::vector<double>{1, 3, 2}, 0.95);
    ASSERT_TRUE(enough);
    EXPECT_TRUE(enough->converged);
    EXPECT_EQ(enough->residualDegreesOfFreedom, 1);

    // All zeros pass the checks, but the rate has no finite maximum: blocked, never converged.
    const auto zeros = PoissonRegressionTests::poisson({x}, {"x"}, std::vector<double>(6, 0.0), 0.95);
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->readiness.status, Status::blocked);
    EXPECT_FALSE(zeros->converged);
    EXPECT_TRUE(zeros->coefficients.empty());
    EXPECT_GT(zeros->iterations, 0);
    EXPECT_EQ(zeros->residualDegreesOfFreedom, 4);

    // Two identical predictors: no unique coefficients.
    const auto twins = PoissonRegressionTests::poisson({x, x}, {"a", "b"}, std::vector<double>{0, 1, 2, 4, 1, 3}, 0.95);
    ASSERT_TRUE(twins);
    EXPECT_EQ(poissonOnlyIssue(*twins),
              "The information matrix is singular, so unique coefficients cannot be estimated. Remove or combine "
              "redundant predictors.");
}

TEST(PoissonRegression, FormsShapesAndConfidenceLevels) {
    const auto data = loadGlmCase("warpbreaks");
    std::vector<std::optional<double>> y(data.outcome.begin(), data.outcome.end());
    const auto plain = PoissonRegressionTests::poisson(data.predictors, data.names, data.outcome, 0.95);
    const auto optional = PoissonRegressionTests::poisson(glmPresent(data.predictors), data.names, y, 0.95);
    ASSERT_TRUE(plain && optional);
    EXPECT_EQ(*plain, *optional);

    y[0].reset();
    const auto dropped = PoissonRegressionTests::poisson(glmPresent(data.predictors), data.names, y, 0.95);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->n, 53);
    EXPECT_EQ(dropped->readiness.issues.back().message,
              "1 row(s) were dropped by listwise deletion because the outcome or a predictor was missing.");

    EXPECT_FALSE(PoissonRegressionTests::poisson(std::vector<std::vector<double>>{}, {}, data.outcome, 0.95));
    EXPECT_FALSE(PoissonRegressionTests::poisson(data.predictors, {"a"}, data.outcome, 0.95));
    EXPECT_FALSE(PoissonRegressionTests::poisson({poissonRamp(3)}, {"a"}, data.outcome, 0.95));

    for (const double level : {0.0, 1.0, 1.5}) {
        const auto r = PoissonRegressionTests::poisson(data.predictors, data.names, data.outcome, level);
        ASSERT_TRUE(r);
        for (std::size_t j = 0; j < r->coefficients.size(); ++j) {
            EXPECT_TRUE(std::isnan(r->coefficients[j].lowerBound) && std::isnan(r->coefficients[j].rateRatioUpperBound));
            EXPECT_EQ(r->coefficients[j].estimate, plain->coefficients[j].estimate);
            EXPECT_EQ(r->coefficients[j].standardError, plain->coefficients[j].standardError);
            EXPECT_EQ(r->coefficients[j].rateRatio, plain->coefficients[j].rateRatio);
        }
    }
}

TEST(PoissonRegression, LargeCountsConverge) {
    // Counts near 5,000 on two predictors: the start at ln(mean) and step halving reach the
    // optimum; the fitted rates then reproduce the score equations (sum of y = sum of mu).
    std::vector<double> a(200), b(200), y(200);
    for (std::size_t i = 0; i < 200; ++i) {
        a[i] = std::sin(static_cast<double>(i)) * 3.0;
        b[i] = static_cast<double>(i % 7);
        y[i] = std::round(5000.0 * std::exp(0.4 * a[i] - 0.05 * b[i]) + 30.0 * std::cos(static_cast<double>(i) * 0.7));
    }
    const auto r = PoissonRegressionTests::poisson({a, b}, {"a", "b"}, y, 0.95);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->converged) << r->readiness.issues.front().message;
    EXPECT_NEAR(r->coefficients[1].estimate, 0.4, 1e-2);
    EXPECT_NEAR(r->coefficients[2].estimate, -0.05, 1e-2);
    double sumY = 0, sumMu = 0;
    for (std::size_t i = 0; i < 200; ++i) {
        sumY += y[i];
        sumMu += std::exp(r->coefficients[0].estimate + r->coefficients[1].estimate * a[i] +
                          r->coefficients[2].estimate * b[i]);
    }
    EXPECT_NEAR(sumMu / sumY, 1.0, 1e-10);
}

// R 4.2 (tools/poisson_density_reference.R): ten counts near 1e15, x = 1..10,
// glm(y ~ x, family = poisson): coefficients 34.538776383042595 and 0.010000002683186392,
// logLik -188.71898619895063 (the sum of dpois(y, fitted, log = TRUE)); the deviance as
// 2 * sum(dpois(y, y, log = TRUE) - dpois(y, fitted, log = TRUE)) = 13.121437755710559 (R's own
// deviance(fit), 13.586, sums y log(y/mu) - (y - mu) directly and keeps about one digit here).
// The sum y log(mu) - mu - lgamma(y + 1) gives -176: its terms near 3.5e16 leave nothing of a
// result of order 10.
TEST(PoissonRegression, LikelihoodAndDevianceKeepTheirDigitsForHugeCounts) {
    std::vector<double> x(10);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i + 1);
    const std::vector<double> y{1010050239413274, 1020201302181512, 1030454511998060, 1040810761154540,
                                1051271065680638, 1061836516589738, 1072508204912460, 1083287063976510,
                                1094174288532668, 1105170987328836};
    const auto r = PoissonRegressionTests::poisson({x}, {"x"}, y, 0.95);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->converged) << r->readiness.issues.front().message;
    EXPECT_NEAR(r->coefficients[0].estimate, 34.538776383042595, 1e-12);
    EXPECT_NEAR(r->coefficients[1].estimate, 0.010000002683186392, 1e-12);
    // A fitted rate off R's by some thousand units (1e-12 of 1e15) moves each term by about
    // |y - mu| / mu = 3e-8 per unit: within these tolerances.
    EXPECT_NEAR(r->logLikelihood, -188.71898619895063, 1e-6);
    EXPECT_NEAR(r->residualDeviance, 13.121437755710559, 1e-6);
}

}  // namespace
}  // namespace zentra
