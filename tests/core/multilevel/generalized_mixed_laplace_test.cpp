// Random-slope and two-factor logistic and Poisson mixed models by the Laplace approximation,
// against lme4::glmer (Laplace) in tools/generalized_mixed_reference.R, and their messages.

#include <cmath>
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
using zentra::MultilevelResult;
namespace glmm = zentra::MultilevelGLMM;

// Both sides maximise the same Laplace likelihood with different searches, so estimates agree to
// a small fraction of their standard errors and variances to a few parts in 1000. glmer's
// reported log-likelihood stops about 1e-3 short of the Laplace mode, so the log-likelihood is
// compared with the Laplace approximation written out in R at glmer's estimates
// ("laplaceLogLik"; ours, at our own optimum, may only be higher). The standard errors come from
// the Hessian over the fixed effects and the variance parameters together; they are compared
// with that Hessian of the written-out Laplace approximation at its own optimum ("jse",
// Richardson-extrapolated), and more loosely with glmer's vcov(), whose finite-difference Hessian
// of its own Laplace deviance is up to 1.5 % off it. Both sides take the Hessian at the optimum
// refined by a Newton step, so they agree to about 1e-6. The fixed-effect-only Hessian gave SEs
// up to 2.6 % too small (rs_logit_cor x: .1339 against .1374).
void expectMatchesGlmer(const MultilevelResult& fit, const std::string& tag,
                        const std::vector<int>& varianceOrder, double varianceTolerance) {
    SCOPED_TRACE(tag);
    const double laplace = glmmReference(tag + ".laplaceLogLik");
    EXPECT_NEAR(fit.logLikelihood, laplace, 5e-5);
    EXPECT_GT(fit.logLikelihood, laplace - 1e-6);
    for (std::size_t j = 0; j < fit.fixedEffects.size(); ++j) {
        const double jse = glmmReference(tag + ".jse." + std::to_string(j));
        EXPECT_NEAR(fit.fixedEffects[j].estimate, glmmReference(tag + ".beta." + std::to_string(j)), 0.02 * jse);
        EXPECT_NEAR(fit.fixedEffects[j].standardError, jse, 2e-6 * jse);
        const double se = glmmReference(tag + ".se." + std::to_string(j));
        EXPECT_NEAR(fit.fixedEffects[j].standardError, se, 2e-2 * se);
    }
    ASSERT_EQ(fit.varianceComponents.size(), varianceOrder.size());
    for (std::size_t i = 0; i < varianceOrder.size(); ++i) {
        const double variance = glmmReference(tag + ".var." + std::to_string(varianceOrder[i]));
        EXPECT_NEAR(fit.varianceComponents[i].variance, variance, varianceTolerance * variance);
    }
}

TEST(GlmmRandomSlope, MatchesGlmerLaplace) {
    const auto table = readMultilevelCsv("glmm_slope.csv");
    const auto x = glmmColumns(table, {"x"});
    const auto g = table.text("g");
    const auto yb = table.numbers("yb");
    const auto yc = table.numbers("yc");

    const auto correlated = glmm::fitLogisticRS(yb, x, {"x"}, g, "x", true, 0.95, "g", 40);
    ASSERT_TRUE(correlated);
    expectMatchesGlmer(*correlated, "rs_logit_cor", {0, 1}, 5e-3);
    ASSERT_TRUE(correlated->randomEffectCorrelation);
    EXPECT_NEAR(*correlated->randomEffectCorrelation, glmmReference("rs_logit_cor.cor"), 2e-3);
    EXPECT_EQ(correlated->varianceComponents[1].name, "g (x)");
    EXPECT_EQ(correlated->randomSlopeName, std::optional<std::string>("x"));

    const auto independent = glmm::fitLogisticRS(yb, x, {"x"}, g, "x", false, 0.95, "g", 40);
    ASSERT_TRUE(independent);
    expectMatchesGlmer(*independent, "rs_logit_ind", {0, 1}, 5e-3);
    EXPECT_FALSE(independent->randomEffectCorrelation);

    const auto counts = glmm::fitPoissonRS(yc, x, {"x"}, g, "x", true, 0.95, "g", 40);
    ASSERT_TRUE(counts);
    expectMatchesGlmer(*counts, "rs_pois_cor", {0, 1}, 5e-3);
    EXPECT_NEAR(*counts->randomEffectCorrelation, glmmReference("rs_pois_cor.cor"), 2e-3);

    // A clean fit carries only the method note.
    for (const auto* fit : {&*correlated, &*independent, &*counts}) {
        EXPECT_TRUE(fit->converged);
        EXPECT_EQ(fit->readiness.status, AnalysisReadinessStatus::caution);
        ASSERT_EQ(fit->readiness.issues.size(), 1u);
        EXPECT_EQ(fit->readiness.issues[0].message,
                  "Random-slope GLMM uses Laplace approximation for the cluster integrals (matching multi-RE "
                  "glmer); adaptive Gauss–Hermite is used only for scalar random intercepts.");
    }
    // The pass caps are fixed: maxIterations changes nothing.
    EXPECT_EQ(*glmm::fitLogisticRS(yb, x, {"x"}, g, "x", false, 0.95, "g", 1), *independent);
}

TEST(GlmmTwoFactor, MatchesGlmerLaplaceCrossedAndNested) {
    const auto crossed = readMultilevelCsv("glmm_crossed.csv");
    const auto x = glmmColumns(crossed, {"x"});
    const auto a = crossed.text("a");
    const auto b = crossed.text("b");
    const auto logit = glmm::fitLogisticCrossed(crossed.numbers("yb"), x, {"x"}, a, b, 0.95, "a", "b", 40);
    ASSERT_TRUE(logit);
    expectMatchesGlmer(*logit, "cr_logit", {0, 1}, 5e-3);
    EXPECT_EQ(logit->nClusters, 30);
    EXPECT_EQ(logit->nClustersSecondary, std::optional<std::int64_t>(12));
    const auto counts = glmm::fitPoissonCrossed(crossed.numbers("yc"), x, {"x"}, a, b, 0.95, "a", "b", 40);
    ASSERT_TRUE(counts);
    expectMatchesGlmer(*counts, "cr_pois", {0, 1}, 5e-3);
    EXPECT_EQ(counts->readiness.issues.back().message,
              "Two-factor GLMM uses a dense Laplace approximation over both random-intercept vectors "
              "(matching multi-RE glmer).");

    const auto nested = readMultilevelCsv("glmm_nested.csv");
    const auto three = glmm::fitLogisticThreeLevel(nested.numbers("yb"), glmmColumns(nested, {"x"}), {"x"},
                                                   nested.text("school"), nested.text("class"), 0.95,
                                                   "school", "class", 40);
    ASSERT_TRUE(three);
    // glmer lists class:school (more levels) before school.
    expectMatchesGlmer(*three, "nest_logit", {1, 0}, 2e-2);
    EXPECT_EQ(three->varianceComponents[0].name, "school (Intercept)");
    EXPECT_EQ(three->varianceComponents[1].name, "school:class (Intercept)");
    EXPECT_EQ(three->nClusters, 20);
}

// Binary data on two factors: `levelsA` x `levelsB` cells, two cases a cell.
struct TwoFactorRows {
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> a, b;
};

TwoFactorRows twoFactorRows(int levelsA, int levelsB) {
    TwoFactorRows d;
    for (int i = 0; i < levelsA; ++i)
        for (int j = 0; j < levelsB; ++j)
            for (int r = 0; r < 2; ++r) {
                d.y.push_back(static_cast<double>((i * 7 + j * 3 + r) % 5 < 2));
                d.x[0].push_back(0.1 * ((i + 2 * j + r) % 7) - 0.3);
                d.a.push_back("a" + std::to_string(i));
                d.b.push_back("b" + std::to_string(j));
            }
    return d;
}

bool laplaceHasIssue(const MultilevelResult& fit, const std::string& message) {
    for (const auto& issue : fit.readiness.issues)
        if (issue.message == message) return true;
    return false;
}

TEST(GlmmTwoFactor, LevelLimitsMessagesAndNestedLabels) {
    // 250 + 151 levels: a blocked result with its sentence rather than nothing.
    TwoFactorRows big;
    for (int i = 0; i < 401; ++i) {
        big.y.push_back(i % 2);
        big.x[0].push_back(0.01 * i);
        big.a.push_back("a" + std::to_string(i % 250));
        big.b.push_back("b" + std::to_string(i % 151));
    }
    const auto limited = glmm::fitLogisticCrossed(big.y, big.x, {"x"}, big.a, big.b, 0.95, "A", "B", 40);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->readiness.status, AnalysisReadinessStatus::blocked);
    ASSERT_EQ(limited->readiness.issues.size(), 1u);
    EXPECT_EQ(limited->readiness.issues[0].message,
              "Two-factor logistic and Poisson mixed models are limited to 400 total random-effect levels in "
              "this build.");
    EXPECT_TRUE(std::isnan(limited->fixedEffects[0].estimate));
    EXPECT_EQ(limited->nClustersSecondary, std::optional<std::int64_t>(151));

    // One level of B: nothing.
    auto single = twoFactorRows(12, 1);
    EXPECT_FALSE(glmm::fitLogisticCrossed(single.y, single.x, {"x"}, single.a, single.b, 0.95, "A", "B", 40));

    // 8 levels of B and 8 of A: both cautions, A's first; a blank B label drops its row.
    auto eight = twoFactorRows(8, 8);
    eight.b[0] = "  ";
    const auto fewFit = glmm::fitLogisticCrossed(eight.y, eight.x, {"x"}, eight.a, eight.b, 0.95, "A", "B", 40);
    ASSERT_TRUE(fewFit);
    EXPECT_EQ(fewFit->n, 127);
    ASSERT_GE(fewFit->readiness.issues.size(), 3u);
    EXPECT_EQ(fewFit->readiness.issues[0].message,
              "Only 8 clusters; variance components are unstable with fewer than 10 groups.");
    EXPECT_EQ(fewFit->readiness.issues[1].message, "Only 8 levels of B; variance components are unstable with few groups.");

    // Nested labels: inner "1" in two outer clusters are two levels; "a:b" + "c" and "a" + "b:c"
    // stay apart; a blank or missing-marker inner label drops the row.
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> outer, inner;
    const std::vector<std::pair<std::string, std::string>> pairs{
        {"North", "1"}, {"South", "1"}, {"a:b", "c"}, {"a", "b:c"}, {"North", "2"}, {"a", "x"}};
    for (int r = 0; r < 12; ++r)
        for (const auto& [o, in] : pairs) {
            y.push_back(static_cast<double>((r + o.size() + in.size()) % 3 == 0));
            x[0].push_back(0.1 * r);
            outer.push_back(o);
            inner.push_back(in);
        }
    for (const std::string dropped : {"", "  ", "NA", "n/a"}) {
        y.push_back(1.0);
        x[0].push_back(0.5);
        outer.push_back("North");
        inner.push_back(dropped);
    }
    const auto nestedFit = glmm::fitLogisticThreeLevel(y, x, {"x"}, outer, inner, 0.95, "region", "site", 40);
    ASSERT_TRUE(nestedFit);
    EXPECT_EQ(nestedFit->n, 72);
    EXPECT_EQ(nestedFit->nClusters, 4);
    EXPECT_EQ(nestedFit->nClustersSecondary, std::optional<std::int64_t>(6));
    EXPECT_TRUE(laplaceHasIssue(*nestedFit, "Only 6 levels of region:site; variance components are unstable with few groups."));
}

// A random slope needs clusters in which its variable varies, and a binary outcome needs clusters
// of more than one case: before, one case per cluster gave a slope variance of about 2000.
TEST(GlmmRandomSlope, DataThatCannotIdentifyTheSlope) {
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> single, clusterLevel, fewVarying;
    for (int i = 0; i < 60; ++i) {
        y.emplace_back(static_cast<double>((i * 7) % 5 < 2));
        x[0].emplace_back(static_cast<double>(i / 5));
        single.push_back("c" + std::to_string(i));
        clusterLevel.push_back("c" + std::to_string(i / 5));       // x constant within each cluster
        fewVarying.push_back(i < 18 ? "v" + std::to_string(i / 6)  // three clusters span two x values
                                    : "c" + std::to_string(i / 5));
    }
    const std::string noSlope = "No cluster has two or more different values of x, so its random slope cannot be "
                                "estimated.";
    struct Row {
        const char* what;
        bool poisson;
        const std::vector<std::string>* g;
        std::string issue;
    };
    for (const Row& row : {Row{"one binary case per cluster", false, &single,
                               "Every cluster has only one case, so the cluster variance cannot be told apart from "
                               "the residual variance."},
                           Row{"one count per cluster", true, &single, noSlope},
                           Row{"slope constant within clusters", false, &clusterLevel, noSlope}}) {
        SCOPED_TRACE(row.what);
        const auto fit = row.poisson ? glmm::fitPoissonRS(y, x, {"x"}, *row.g, "x", true, 0.95, "g", 40)
                                     : glmm::fitLogisticRS(y, x, {"x"}, *row.g, "x", true, 0.95, "g", 40);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->readiness.status, AnalysisReadinessStatus::blocked);
        ASSERT_EQ(fit->readiness.issues.size(), 1u);
        EXPECT_EQ(fit->readiness.issues[0].message, row.issue);
        EXPECT_TRUE(fit->varianceComponents.empty());
        EXPECT_EQ(fit->randomSlopeName, std::optional<std::string>("x"));
    }
    const auto few = glmm::fitPoissonRS(y, x, {"x"}, fewVarying, "x", false, 0.95, "g", 40);
    ASSERT_TRUE(few);
    EXPECT_NE(few->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_TRUE(laplaceHasIssue(*few, "Only 3 cluster(s) have two or more different values of x; the random-slope "
                                      "variance is poorly determined."));
}

// Twenty clusters of six, the slope variable varying within three of them: the clusters where x
// is 1 vary less than those where it is 0, which the fit explains by an intercept and a slope
// that are exactly opposed (correlation -1) while both variances stay well away from zero. The
// caution names that cause; a variance that is itself near zero keeps its own sentence. Both keep
// the standard errors of the variances held fixed.
TEST(GlmmRandomSlope, APerfectCorrelationIsNamedAsTheCause) {
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> g;
    const int spread[] = {1, 4, 2, 5, 1, 5, 2, 4};  // events of six in the clusters where x is 0
    int next = 0;
    for (int c = 0; c < 20; ++c) {
        const bool varies = c < 3;
        const int events = varies ? 2 + c : c % 2 == 0 ? spread[next++ % 8] : 3;
        for (int i = 0; i < 6; ++i) {
            x[0].emplace_back(varies ? static_cast<double>(i % 2) : static_cast<double>(c % 2));
            y.emplace_back(static_cast<double>(i < events));
            g.push_back("c" + std::to_string(c));
        }
    }
    const auto fit = glmm::fitLogisticRS(y, x, {"x"}, g, "x", true, 0.95, "g", 40);
    ASSERT_TRUE(fit);
    ASSERT_EQ(fit->varianceComponents.size(), 2u);
    EXPECT_GT(fit->varianceComponents[0].variance, 0.1);
    EXPECT_GT(fit->varianceComponents[1].variance, 0.1);
    ASSERT_TRUE(fit->randomEffectCorrelation);
    EXPECT_LT(*fit->randomEffectCorrelation, -0.9999);
    EXPECT_TRUE(laplaceHasIssue(*fit, "The random intercept and slope are estimated as perfectly correlated (r = -1.00); the "
                                      "random-effect covariance is singular, so the standard errors treat the variances as "
                                      "known and may be too small."));
    EXPECT_FALSE(laplaceHasIssue(*fit, "A variance is estimated at or near zero, so the standard errors treat the variances "
                                       "as known and may be too small."));
    for (const auto& row : fit->fixedEffects) EXPECT_TRUE(std::isfinite(row.standardError) && row.standardError > 0) << row.name;

    // No cluster differs from another beyond chance: both variances end near zero.
    std::vector<std::optional<double>> flat;
    for (std::size_t i = 0; i < y.size(); ++i) flat.emplace_back(static_cast<double>((i * 7 + i / 6 * 3) % 11 < 5));
    const auto near = glmm::fitLogisticRS(flat, x, {"x"}, g, "x", true, 0.95, "g", 40);
    ASSERT_TRUE(near);
    ASSERT_EQ(near->varianceComponents.size(), 2u);
    EXPECT_LT(near->varianceComponents[0].variance, 1e-3);
    EXPECT_TRUE(laplaceHasIssue(*near, "A variance is estimated at or near zero, so the standard errors treat the variances "
                                       "as known and may be too small."));
    for (const auto& issue : near->readiness.issues) EXPECT_EQ(issue.message.find("perfectly correlated"), std::string::npos);
}

TEST(GlmmLaplace, AbsentAndBlockedResults) {
    const auto table = readMultilevelCsv("glmm_slope.csv");
    const auto x = glmmColumns(table, {"x"});
    const auto g = table.text("g");
    const auto yb = table.numbers("yb");
    EXPECT_FALSE(glmm::fitLogisticRS(yb, x, {"x"}, g, "hours", true, 0.95, "g", 40));
    EXPECT_FALSE(glmm::fitLogisticRS(yb, {}, {}, g, "", true, 0.95, "g", 40));

    // A predictor that is zero everywhere leaves the fixed-effect Hessian singular.
    auto withZero = x;
    withZero.emplace_back(yb.size(), 0.0);
    const auto singular = glmm::fitLogisticRS(yb, withZero, {"x", "zero"}, g, "x", false, 0.95, "g", 40);
    ASSERT_TRUE(singular);
    EXPECT_EQ(singular->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(singular->readiness.issues.at(0).message,
              "The fixed-effect information matrix is singular, so standard errors cannot be computed; check "
              "for a predictor that is constant or duplicates another.");
    EXPECT_FALSE(singular->converged);
    EXPECT_TRUE(singular->varianceComponents.empty());
    EXPECT_EQ(singular->randomSlopeName, std::optional<std::string>("x"));

    auto rows = twoFactorRows(10, 10);
    rows.x.emplace_back(rows.y.size(), 0.0);
    const auto singularTwo = glmm::fitPoissonCrossed(rows.y, rows.x, {"x", "zero"}, rows.a, rows.b, 0.95, "A", "B", 40);
    ASSERT_TRUE(singularTwo);
    EXPECT_EQ(singularTwo->readiness.status, AnalysisReadinessStatus::blocked);

    // Eight clusters: the few-clusters caution comes before the method note.
    std::vector<std::optional<double>> y8;
    std::vector<std::vector<std::optional<double>>> x8{{}};
    std::vector<std::string> g8;
    for (std::size_t i = 0; i < yb.size() && g8.size() < 400; ++i) {
        if (g[i] > "s08") continue;
        y8.push_back(yb[i]);
        x8[0].push_back(x[0][i]);
        g8.push_back(g[i]);
    }
    const auto few = glmm::fitLogisticRS(y8, x8, {"x"}, g8, "x", false, 0.95, "school", 40);
    ASSERT_TRUE(few);
    EXPECT_EQ(few->readiness.issues.front().message,
              "Only 8 clusters; variance components are unstable with fewer than 10 groups.");
    EXPECT_EQ(few->varianceComponents[0].name, "school (Intercept)");

    int polls = 0;
    EXPECT_FALSE(glmm::fitLogisticRS(yb, x, {"x"}, g, "x", true, 0.95, "g", 40, [&] { return ++polls > 5; }));
    polls = 0;
    EXPECT_FALSE(glmm::fitLogisticCrossed(rows.y, {rows.x[0]}, {"x"}, rows.a, rows.b, 0.95, "A", "B", 40,
                                          [&] { return ++polls > 5; }));
}

}  // namespace

