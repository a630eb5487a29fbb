// The shared pieces of the logistic and Poisson mixed models and the random-intercept fit by
// adaptive quadrature, against lme4::glmer(nAGQ = 15) (tools/generalized_mixed_reference.R).

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/multilevel/generalized_mixed_model.h"
#include "generalized_mixed_test_support.h"

namespace {

using generalized_mixed_test_support::glmmColumns;
using generalized_mixed_test_support::glmmReference;
using multilevel_test_support::readMultilevelCsv;
using zentra::AnalysisReadinessStatus;
using zentra::MultilevelFamily;
using zentra::MultilevelResult;
namespace glmm = zentra::MultilevelGLMM;

// Brute-force marginal likelihood of one cluster: a fine trapezoid rule over the standardised
// effect on [-14, 14].
double bruteForceClusterLogLik(MultilevelFamily family, const std::vector<double>& y,
                               const std::vector<double>& eta0, double sigma) {
    const int steps = 200000;
    const double lo = -14, hi = 14, h = (hi - lo) / steps;
    double sum = 0;
    for (int s = 0; s <= steps; ++s) {
        const double b = lo + s * h;
        double ll = -0.5 * b * b - 0.9189385332046727;
        for (std::size_t i = 0; i < y.size(); ++i) {
            const double eta = eta0[i] + sigma * b;
            if (family == MultilevelFamily::binomial) {
                const double q = 1 / (1 + std::exp(-eta));
                ll += y[i] > 0.5 ? std::log(q) : std::log(1 - q);
            } else {
                ll += y[i] * eta - std::exp(eta) - std::lgamma(y[i] + 1);
            }
        }
        sum += (s == 0 || s == steps ? 0.5 : 1.0) * std::exp(ll);
    }
    return std::log(sum * h);
}

TEST(GlmmQuadrature, ClusterLogLikelihoodMatchesBruteForceIntegration) {
    struct Case {
        MultilevelFamily family;
        std::vector<double> y, eta0;
        double sigma;
        double tolerance;
    };
    const std::vector<Case> cases{
        {MultilevelFamily::binomial, {1, 0, 1, 1, 0, 1}, {0.3, -0.8, 1.1, 0.2, -0.1, 0.6}, 1.3, 1e-7},
        // A one-sided posterior with a wide prior: the 15 points leave an error of about 2e-5.
        {MultilevelFamily::binomial, {1, 1, 1, 1}, {2.0, 1.5, 2.5, 3.0}, 2.5, 5e-5},
        {MultilevelFamily::poisson, {0, 3, 1, 7, 2}, {0.2, 0.9, -0.3, 1.4, 0.5}, 0.8, 1e-7},
        {MultilevelFamily::poisson, {310, 295, 342}, {5.7, 5.7, 5.8}, 0.3, 1e-7},  // large counts
        // Far from the mode at b = 0: the safeguarded Newton search still finds it.
        {MultilevelFamily::poisson, {480, 510, 530}, {1.0, 1.0, 1.0}, 3.0, 1e-7},
        // Linear predictors near the limits on eta, q and the Poisson mean.
        {MultilevelFamily::binomial, {1, 1, 1}, {26.0, 29.0, 28.0}, 1.0, 1e-7},
        {MultilevelFamily::poisson, {0, 2}, {-28.0, 1.0}, 0.5, 1e-7},
    };
    for (const auto& c : cases) {
        std::vector<double> logGamma;
        for (double v : c.y) logGamma.push_back(std::lgamma(v + 1));
        const double agq = glmm::detail::agqClusterLogLik(c.family, c.y, c.eta0, logGamma, c.sigma);
        EXPECT_NEAR(agq, bruteForceClusterLogLik(c.family, c.y, c.eta0, c.sigma), c.tolerance);
    }
}

TEST(GlmmSharedPieces, StartsCriticalValuesAndCovariance) {
    // Intercept-only logistic fit on a mean of 0.25: log(0.25 / 0.75).
    const std::vector<double> quarter{1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_NEAR((*glmm::ordinaryLogisticStart(quarter, {}, 1))[0], std::log(1.0 / 3.0), 1e-12);
    // Poisson with mean 3: the start is already log 3.
    EXPECT_NEAR((*glmm::ordinaryPoissonStart({1, 5, 3, 3}, {}, 1))[0], std::log(3.0), 1e-12);
    // No cases: the cross-product is zero and the start stays log 1e-6.
    const auto empty = *glmm::ordinaryPoissonStart({}, {}, 2);
    EXPECT_DOUBLE_EQ(empty[0], std::log(1e-6));
    EXPECT_EQ(empty[1], 0.0);
    // A predictor that is zero everywhere leaves p zeros.
    EXPECT_EQ(*glmm::ordinaryLogisticStart({0, 1, 1, 0}, {0, 0, 0, 0}, 2), (std::vector<double>{0, 0}));
    // An all-zero outcome drifts for 25 iterations to about -26.2.
    EXPECT_NEAR((*glmm::ordinaryLogisticStart({0, 0, 0, 0}, {}, 1))[0], -26.2, 0.1);

    EXPECT_DOUBLE_EQ(glmm::normalCritical(0.05), 1.9599639845400536);
    EXPECT_NEAR(glmm::normalCritical(0.001), 3.2905, 1e-4);

    // Hessian diag(2, 4) of a quadratic: covariance diag(0.5, 0.25).
    const auto v = glmm::numericalBetaCovariance({1, -3}, 2, [](const std::vector<double>& b) {
        return (b[0] - 1) * (b[0] - 1) + 2 * (b[1] + 3) * (b[1] + 3);
    });
    ASSERT_TRUE(v);
    EXPECT_NEAR((*v)[0], 0.5, 1e-6);
    EXPECT_NEAR((*v)[3], 0.25, 1e-6);
    EXPECT_NEAR((*v)[1], 0.0, 1e-6);
    EXPECT_FALSE(glmm::numericalBetaCovariance({0, 0}, 2, [](const std::vector<double>& b) { return b[0] * b[0]; }));

    const auto fit = glmm::nelderMead({1, 2}, [](const std::vector<double>& x) { return x[0] * x[0] + x[1] * x[1]; }, 0);
    EXPECT_EQ(fit.iterations, 0);
    EXPECT_FALSE(fit.converged);
}

TEST(GlmmCasePreparation, RowRulesAndClusterOrder) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case {
        MultilevelFamily family;
        std::optional<double> outcome;
        std::optional<double> predictor;
        std::string cluster;
        std::optional<double> coded;  // absent: the row is dropped
    };
    const std::vector<Case> cases{
        {MultilevelFamily::binomial, 2.0, 0.1, "a", std::nullopt},
        {MultilevelFamily::binomial, 0.5, 0.1, "a", std::nullopt},
        {MultilevelFamily::binomial, 1.0000000000001, 0.1, "a", 1.0},
        {MultilevelFamily::binomial, 0.0, 0.1, "a", 0.0},
        {MultilevelFamily::binomial, std::nullopt, 0.1, "a", std::nullopt},
        {MultilevelFamily::poisson, -1.0, 0.1, "a", std::nullopt},
        {MultilevelFamily::poisson, inf, 0.1, "a", std::nullopt},
        {MultilevelFamily::poisson, 3.7, 0.1, "a", 3.7},
        {MultilevelFamily::poisson, 0.0, 0.1, "a", 0.0},
        // Non-finite predictor values count as missing.
        {MultilevelFamily::poisson, 2.0, nan, "a", std::nullopt},
        {MultilevelFamily::poisson, 2.0, -inf, "a", std::nullopt},
        {MultilevelFamily::poisson, 2.0, std::nullopt, "a", std::nullopt},
        {MultilevelFamily::poisson, 2.0, 0.1, "  \n", std::nullopt},
    };
    for (const auto& c : cases) {
        // The case under test, then three plain rows in a second cluster.
        std::vector<std::optional<double>> y{c.outcome, 1.0, 0.0, 1.0};
        std::vector<std::vector<std::optional<double>>> x{{c.predictor, 0.5, 0.2, 0.9}};
        std::vector<std::string> g{c.cluster, "b", "c", "b"};
        const auto prepared = glmm::detail::prepareGLMMCases(c.family, y, x, {"x"}, g);
        ASSERT_TRUE(prepared);
        if (c.coded) {
            ASSERT_EQ(prepared->n, 4);
            EXPECT_EQ(prepared->y[0], *c.coded);
        } else {
            EXPECT_EQ(prepared->n, 3);
        }
    }
    // Trimmed labels name one cluster; clusters in order of first appearance.
    const std::vector<std::optional<double>> y{1.0, 0.0, 1.0};
    const auto prepared = glmm::detail::prepareGLMMCases(MultilevelFamily::binomial, y, {}, {},
                                                         std::vector<std::string>{"k2", "k1", " k2 "});
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->clusterIdx, (std::vector<std::vector<std::int64_t>>{{0, 2}, {1}}));
    EXPECT_EQ(prepared->p, 1);
    // Unusable inputs.
    const std::vector<std::optional<double>> two{1.0, 0.0};
    EXPECT_FALSE(glmm::detail::prepareGLMMCases(MultilevelFamily::binomial, two, {{1.0, 2.0}}, {"x"},
                                                std::vector<std::string>{"a", "b"}));  // n = p
    EXPECT_TRUE(glmm::detail::prepareGLMMCases(MultilevelFamily::binomial, two, {}, {},
                                               std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(glmm::detail::prepareGLMMCases(MultilevelFamily::binomial, y, {}, {},
                                                std::vector<std::string>{"a", "a", "a"}));
    EXPECT_FALSE(glmm::detail::prepareGLMMCases(MultilevelFamily::gaussian, y, {}, {},
                                                std::vector<std::string>{"a", "b", "a"}));
    EXPECT_FALSE(glmm::detail::prepareGLMMCases(MultilevelFamily::binomial, y, {}, {"x"},
                                                std::vector<std::string>{"a", "b", "a"}));
}

TEST(GlmmOutcomeIssues, MessagesInOrder) {
    using zentra::AnalysisReadinessIssue;
    const AnalysisReadinessIssue nine{AnalysisReadinessStatus::caution,
                                      "Only 9 clusters; variance components are unstable with fewer than 10 groups."};
    const AnalysisReadinessIssue noVariation{AnalysisReadinessStatus::blocked, "Outcome has no variation (all 0 or all 1)."};
    const AnalysisReadinessIssue noCounts{AnalysisReadinessStatus::blocked, "Outcome has no variation."};
    struct Case {
        MultilevelFamily family;
        std::vector<double> y;
        std::int64_t clusters;
        std::vector<AnalysisReadinessIssue> expected;
    };
    const std::vector<Case> cases{
        {MultilevelFamily::binomial, {1, 1, 1}, 9, {nine, noVariation}},
        {MultilevelFamily::binomial, {0, 1, 1}, 10, {}},
        {MultilevelFamily::binomial, {0, 0, 0}, 10, {noVariation}},
        {MultilevelFamily::poisson, {0, 0, 0}, 12, {noCounts}},
        {MultilevelFamily::poisson, {0, 4, 0}, 12, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glmm::detail::glmmOutcomeIssues(c.family, c.y, static_cast<std::int64_t>(c.y.size()), c.clusters),
                  c.expected);

    const zentra::MultilevelFixedEffect moderate{"x", 0.5, 0.2, 2.5, 0.01, 0.1, 0.9, std::nullopt};
    const zentra::MultilevelFixedEffect wide{"(Intercept)", 0.5, 25, 0.02, 0.98, -49, 50, std::nullopt};
    const zentra::MultilevelFixedEffect large{"x", 9, 0.5, 18, 0, 8, 10, std::nullopt};
    EXPECT_TRUE(glmm::separationIssue(MultilevelFamily::binomial, {wide, moderate, wide}));
    EXPECT_TRUE(glmm::separationIssue(MultilevelFamily::binomial, {moderate, large}));
    EXPECT_FALSE(glmm::separationIssue(MultilevelFamily::binomial, {moderate, moderate}));
    EXPECT_FALSE(glmm::separationIssue(MultilevelFamily::poisson, {wide}));
}

struct RiReference {
    std::string tag;
    std::string outcome;
    bool poisson;
};

// glmer(nAGQ = 15) and our fit maximise the same adaptive-quadrature likelihood; the searches
// differ (bobyqa with rhoend 1e-10 there, the simplex here), so the log-likelihoods agree to
// about 1e-5 (for the Poisson fits with the full likelihood, which glmer's nAGQ > 1 figure leaves
// without the sum of -lgamma(y + 1): R integrates it at glmer's estimates) and the estimates to a few 1e-4. The standard errors
// come from the Hessian over the fixed effects and the variance together, as glmer's vcov() does:
// they match it to 1e-5 (R's Richardson-extrapolated Hessian, "jse", agrees with glmer's to 1e-7).
// The fixed-effect-only Hessian gave SEs up to 1 % too small (ri_logit x: .09325 against glmer's
// .09413).
TEST(GlmmRandomIntercept, MatchesGlmerAdaptiveQuadrature) {
    const auto table = readMultilevelCsv("glmm_intercept.csv");
    const auto x = glmmColumns(table, {"x", "w"});
    const auto g = table.text("g");
    for (const RiReference& ref : {RiReference{"ri_logit", "yb", false}, RiReference{"ri_pois", "yc", true},
                                   RiReference{"ri_pois_large", "ylarge", true}}) {
        SCOPED_TRACE(ref.tag);
        const auto y = table.numbers(ref.outcome);
        const auto fit = ref.poisson ? glmm::fitPoissonRI(y, x, {"x", "w"}, g, 0.95, "g", 40)
                                     : glmm::fitLogisticRI(y, x, {"x", "w"}, g, 0.95, "g", 40);
        ASSERT_TRUE(fit);
        EXPECT_TRUE(fit->converged);
        EXPECT_EQ(fit->readiness.status, AnalysisReadinessStatus::ready);
        EXPECT_NEAR(fit->logLikelihood, glmmReference(ref.tag + ".integratedLogLik"), 2e-5);
        if (!ref.poisson) {
            EXPECT_NEAR(fit->logLikelihood, glmmReference(ref.tag + ".logLik"), 2e-5);
        }
        for (int j = 0; j < 3; ++j) {
            const auto& row = fit->fixedEffects[j];
            const double se = glmmReference(ref.tag + ".se." + std::to_string(j));
            EXPECT_NEAR(row.estimate, glmmReference(ref.tag + ".beta." + std::to_string(j)), 0.05 * se);
            EXPECT_NEAR(row.standardError, se, 1e-5 * se);
            EXPECT_NEAR(row.z, row.estimate / row.standardError, 1e-12);
            EXPECT_NEAR(row.upperBound - row.estimate, 1.9599639845400536 * row.standardError, 1e-12);
        }
        const double variance = glmmReference(ref.tag + ".var.0");
        EXPECT_NEAR(fit->varianceComponents[0].variance, variance, 5e-3 * variance);
        EXPECT_EQ(fit->varianceComponents[0].name, "g (Intercept)");
        EXPECT_EQ(fit->n, 811);
        EXPECT_EQ(fit->nClusters, 45);
        EXPECT_EQ(fit->predictorCount, 2);
        EXPECT_FALSE(fit->nClustersSecondary);
    }
}

// sleepstudy, slow = Reaction > 300, slow ~ Days + (1 | Subject): fixed effects and variance are
// far from orthogonal. The fixed-effect-only Hessian gave SEs .638 / .0891 (z -5.01 / 6.57);
// glmer(nAGQ = 15)'s vcov() gives .6894 / .09818.
TEST(GlmmRandomIntercept, StandardErrorsTakeTheVarianceIntoAccount) {
    const auto table = readMultilevelCsv("sleepstudy.csv");
    std::vector<std::optional<double>> slow;
    for (const auto& reaction : table.numbers("Reaction")) slow.emplace_back(*reaction > 300 ? 1.0 : 0.0);
    const auto fit = glmm::fitLogisticRI(slow, glmmColumns(table, {"Days"}), {"Days"}, table.text("Subject"), 0.95,
                                         "Subject", 40);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->readiness.status, AnalysisReadinessStatus::ready);
    for (int j = 0; j < 2; ++j) {
        const double se = glmmReference("ss_slow.se." + std::to_string(j));
        EXPECT_NEAR(fit->fixedEffects[j].estimate, glmmReference("ss_slow.beta." + std::to_string(j)), 1e-3 * se);
        EXPECT_NEAR(fit->fixedEffects[j].standardError, se, 1e-5 * se);
        EXPECT_NEAR(fit->fixedEffects[j].standardError, glmmReference("ss_slow.jse." + std::to_string(j)), 1e-5 * se);
    }
    EXPECT_NEAR(fit->varianceComponents[0].variance, glmmReference("ss_slow.var.0"), 2e-3);
}

// A cluster variance estimated at zero: every cluster holds the same cases. The joint Hessian has
// no curvature to offer there, so the standard errors hold the variance fixed and say so.
TEST(GlmmRandomIntercept, AtTheBoundaryTheVarianceIsHeldFixedWithACaution) {
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> g;
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < 8; ++i) {
            y.emplace_back(static_cast<double>(i % 3 == 0 || i == 7));
            x[0].emplace_back(0.3 * i);
            g.push_back("c" + std::to_string(c));
        }
    const auto fit = glmm::fitLogisticRI(y, x, {"x"}, g, 0.95, "g", 40);
    ASSERT_TRUE(fit);
    EXPECT_LT(fit->varianceComponents[0].variance, 1e-3);
    EXPECT_EQ(fit->readiness.status, AnalysisReadinessStatus::caution);
    ASSERT_EQ(fit->readiness.issues.size(), 1u);
    EXPECT_EQ(fit->readiness.issues[0].message,
              "A variance is estimated at or near zero, so the standard errors treat the variances as known and may "
              "be too small.");
    EXPECT_GT(fit->fixedEffects[1].standardError, 0.0);
}

// One case per cluster: a binary case says nothing about a variance of its own, so the fit is
// blocked (before, the data below gave a cluster variance besides the fixed effects); one count
// per cluster is the usual overdispersion term and is fitted.
TEST(GlmmRandomIntercept, OneBinaryCasePerClusterIsBlocked) {
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> g;
    for (int c = 0; c < 40; ++c) {
        y.emplace_back(static_cast<double>((c * 7) % 5 < 2));
        x[0].emplace_back(0.1 * c);
        g.push_back("c" + std::to_string(c));
    }
    const auto binary = glmm::fitLogisticRI(y, x, {"x"}, g, 0.95, "g", 40);
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->readiness.status, AnalysisReadinessStatus::blocked);
    ASSERT_EQ(binary->readiness.issues.size(), 1u);
    EXPECT_EQ(binary->readiness.issues[0].message,
              "Every cluster has only one case, so the cluster variance cannot be told apart from the residual "
              "variance.");
    EXPECT_TRUE(binary->varianceComponents.empty());
    EXPECT_EQ(binary->n, 40);
    const auto counts = glmm::fitPoissonRI(y, x, {"x"}, g, 0.95, "g", 40);
    ASSERT_TRUE(counts);
    EXPECT_NE(counts->readiness.status, AnalysisReadinessStatus::blocked);
}

// Small clustered binary data: 4 cases in each of `clusters` clusters.
struct SmallBinary {
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> g;
};

SmallBinary smallBinaryData(int clusters, double constant = -1) {
    SmallBinary d;
    for (int c = 0; c < clusters; ++c)
        for (int i = 0; i < 4; ++i) {
            d.y.push_back(constant >= 0 ? constant : static_cast<double>((c + i) % 3 == 0));
            d.x[0].push_back(0.25 * i - 0.1 * c);
            d.g.push_back("c" + std::to_string(c));
        }
    return d;
}

TEST(GlmmRandomIntercept, MessagesAndAbsentResults) {
    const auto five = smallBinaryData(5);
    const auto fit = glmm::fitLogisticRI(five.y, five.x, {"x"}, five.g, 0.95, "g", 40);
    ASSERT_TRUE(fit);
    bool fewClusters = false;
    for (const auto& issue : fit->readiness.issues)
        if (issue.message == "Only 5 clusters; the intercept variance and cluster-level inferences are "
                             "unstable with fewer than 10 groups.")
            fewClusters = issue.status == AnalysisReadinessStatus::caution;
    EXPECT_TRUE(fewClusters);

    const auto ten = smallBinaryData(10);
    const auto tenFit = glmm::fitLogisticRI(ten.y, ten.x, {"x"}, ten.g, 0.95, "g", 40);
    ASSERT_TRUE(tenFit);
    for (const auto& issue : tenFit->readiness.issues) EXPECT_EQ(issue.message.find("clusters;"), std::string::npos);

    const auto zeros = smallBinaryData(10, 0);
    const auto blocked = glmm::fitLogisticRI(zeros.y, zeros.x, {"x"}, zeros.g, 0.95, "g", 40);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_FALSE(blocked->converged);
    // Nothing was estimated, so nothing but the reason is shown: before, the fit ran on and its
    // result carried an intercept of about -66 and the separation caution.
    auto expectNoFigures = [](const zentra::MultilevelResult& fit, const std::vector<std::string>& reasons) {
        ASSERT_EQ(fit.readiness.issues.size(), reasons.size());
        for (std::size_t i = 0; i < reasons.size(); ++i) {
            EXPECT_EQ(fit.readiness.issues[i].status, AnalysisReadinessStatus::blocked);
            EXPECT_EQ(fit.readiness.issues[i].message, reasons[i]);
        }
        ASSERT_EQ(fit.fixedEffects.size(), 2u);
        for (const auto& row : fit.fixedEffects) {
            EXPECT_TRUE(std::isnan(row.estimate)) << row.name;
            EXPECT_TRUE(std::isnan(row.standardError)) << row.name;
            EXPECT_TRUE(std::isnan(row.pValue)) << row.name;
        }
        EXPECT_TRUE(fit.varianceComponents.empty());
        EXPECT_TRUE(std::isnan(fit.logLikelihood));
    };
    expectNoFigures(*blocked, {"Outcome has no variation (all 0 or all 1)."});
    EXPECT_EQ(blocked->readiness.minimumRequired, "Binary 0/1 outcome; ≥2 clusters; n > fixed parameters");
    EXPECT_EQ(blocked->readiness.validCases, static_cast<std::int64_t>(zeros.y.size()));

    const auto countZeros = glmm::fitPoissonRI(zeros.y, zeros.x, {"x"}, zeros.g, 0.95, "g", 0);
    ASSERT_TRUE(countZeros);
    expectNoFigures(*countZeros, {"Outcome has no events (all zeros).", "Outcome has no variation."});
    EXPECT_EQ(countZeros->readiness.minimumRequired, "Non-negative count outcome; ≥2 clusters; n > fixed parameters");

    // The Laplace fits likewise: a random slope and two crossed intercepts.
    std::vector<std::string> crossed;
    for (std::size_t i = 0; i < zeros.g.size(); ++i) crossed.push_back("b" + std::to_string(i % 3));
    const auto slopeZeros = glmm::fitLogisticRS(zeros.y, zeros.x, {"x"}, zeros.g, "x", true, 0.95, "g", 40);
    ASSERT_TRUE(slopeZeros);
    expectNoFigures(*slopeZeros, {"Outcome has no variation (all 0 or all 1)."});
    const auto crossedZeros = glmm::fitLogisticCrossed(zeros.y, zeros.x, {"x"}, zeros.g, crossed, 0.95, "g", "b", 40);
    ASSERT_TRUE(crossedZeros);
    expectNoFigures(*crossedZeros, {"Outcome has no variation (all 0 or all 1)."});

    const auto one = smallBinaryData(1);
    EXPECT_FALSE(glmm::fitLogisticRI(one.y, one.x, {"x"}, one.g, 0.95, "g", 40));
    EXPECT_FALSE(glmm::fitLogisticRI(five.y, five.x, {"x", "z"}, five.g, 0.95, "g", 40));

    // Cancelled before the first simplex pass: nothing.
    int polls = 0;
    EXPECT_FALSE(glmm::fitLogisticRI(ten.y, ten.x, {"x"}, ten.g, 0.95, "g", 40, [&] { return ++polls > 3; }));
    EXPECT_GT(polls, 3);
}

TEST(GlmmRandomIntercept, NoPqlStartsFromTheOrdinaryFitAndCountsOnlySimplexPasses) {
    const auto ten = smallBinaryData(10);
    const auto withoutPql = glmm::fitLogisticRI(ten.y, ten.x, {"x"}, ten.g, 1.0, "g", 0);
    ASSERT_TRUE(withoutPql);
    // Confidence level 1 uses alpha 0.001.
    const auto& row = withoutPql->fixedEffects[1];
    EXPECT_NEAR((row.upperBound - row.estimate) / row.standardError, 3.2905267314918945, 1e-6);
    EXPECT_GT(withoutPql->iterations, 0);
    EXPECT_LE(withoutPql->iterations, 2000);
}

}  // namespace

namespace {

TEST(GlmmWaldRows, CriticalValuesAndDegenerateVariances) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double confidenceLevel;
        double critical;  // normalCritical of the limited alpha (R: qnorm(1 - alpha / 2))
    };
    for (const Case& c : {Case{0.95, 1.9599639845400536}, Case{1.0, 3.2905267314918945},
                          Case{0.0, 0.0012533143}, Case{nan, 0.0012533143}}) {
        const auto rows = glmm::detail::waldRows({"(Intercept)"}, {2.0}, std::vector<double>{0.25}, c.confidenceLevel);
        EXPECT_NEAR(rows[0].upperBound - 2.0, c.critical * 0.5, 1e-9) << c.confidenceLevel;
        EXPECT_NEAR(rows[0].z, 4.0, 1e-15);
        EXPECT_NEAR(rows[0].pValue, 6.334248366623996e-05, 1e-15);  // R: 2 * pnorm(-4)
        EXPECT_FALSE(rows[0].df);
    }
    // A negative or NaN variance gives a standard error of 0, no z or p and an empty interval;
    // no covariance at all leaves every figure NaN.
    const auto degenerate = glmm::detail::waldRows({"a", "b"}, {1.0, 2.0}, std::vector<double>{-1, 0, 0, nan}, 0.95);
    for (const auto& row : degenerate) {
        EXPECT_EQ(row.standardError, 0.0);
        EXPECT_TRUE(std::isnan(row.z));
        EXPECT_TRUE(std::isnan(row.pValue));
        EXPECT_EQ(row.lowerBound, row.upperBound);
    }
    const auto absent = glmm::detail::waldRows({"a"}, {1.0}, std::nullopt, 0.95);
    EXPECT_TRUE(std::isnan(absent[0].standardError));
    EXPECT_TRUE(std::isnan(absent[0].lowerBound));
}

}  // namespace
