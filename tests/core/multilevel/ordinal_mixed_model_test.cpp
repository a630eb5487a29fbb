// The cumulative-logit mixed model against ordinal::clmm(nAGQ = 15)
// (tools/generalized_mixed_reference.R), its quadrature, its labels and its messages.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/multilevel/ordinal_mixed_model.h"
#include "generalized_mixed_test_support.h"

namespace {

using generalized_mixed_test_support::glmmColumns;
using generalized_mixed_test_support::glmmReference;
using multilevel_test_support::readMultilevelCsv;
using zentra::AnalysisReadinessStatus;
namespace ordinal = zentra::MultilevelOrdinal;

double ordinalLogistic(double x) { return 1 / (1 + std::exp(-x)); }

// Compares the library's log-likelihood of one cluster with a plain numerical integral over the
// random intercept. The intercept is sigma * u with u standard normal, and given u the seven
// outcomes are independent, so the integrand is the normal density times seven category
// probabilities. The three sigmas run from a nearly flat integrand to one in which the intercept
// dominates.
TEST(OrdinalMixedQuadrature, ClusterLogLikelihoodMatchesBruteForceIntegration) {
    const std::vector<double> t{-1.2, 0.1, 1.4};
    const std::vector<std::int64_t> codes{0, 2, 3, 1, 3, 3, 2};
    const std::vector<double> eta{0.3, -0.2, 0.8, 0.0, 1.1, 0.4, -0.6};
    for (double sigma : {0.4, 1.5, 4.0}) {
        // A trapezoid rule with a step of 28 / 200000 = 1.4e-4. The normal density at 14 is about
        // exp(-98), so cutting the range at -14 and 14 loses nothing that the 1e-6 tolerance could
        // notice.
        const int steps = 200000;
        const double lo = -14, hi = 14, h = (hi - lo) / steps;
        double sum = 0;
        for (int s = 0; s <= steps; ++s) {
            const double u = lo + s * h;
            // Start from the log of the standard normal density; the constant is half of log(2
            // pi). Leaving it out would shift the final log-likelihood by the same amount for each
            // sigma.
            double ll = -0.5 * u * u - 0.9189385332046727;
            for (std::size_t i = 0; i < codes.size(); ++i) {
                // A code k has probability F(t[k] - m) - F(t[k - 1] - m), with m = eta + sigma *
                // u. Code 2 therefore uses t[2] = 1.4 and t[1] = 0.1. The end codes 0 and 3 have
                // no threshold on one side, so they take 0 or 1 there, which also keeps the index
                // inside t.
                const double up = codes[i] < 3 ? ordinalLogistic(t[codes[i]] - eta[i] - sigma * u) : 1.0;
                const double low = codes[i] > 0 ? ordinalLogistic(t[codes[i] - 1] - eta[i] - sigma * u) : 0.0;
                // Far from the centre both values can round to 1, for example at u = -14 with
                // sigma 4. The log is then minus infinity and exp(ll) below is 0, so such a node
                // adds nothing to the sum instead of spoiling it.
                ll += std::log(up - low);
            }
            // The two end nodes carry half weight. The common factor h is applied once, when the
            // log is taken.
            sum += (s == 0 || s == steps ? 0.5 : 1.0) * std::exp(ll);
        }
        EXPECT_NEAR(ordinal::detail::ordinalClusterLogLik(codes, eta, t, sigma), std::log(sum * h), 1e-6) << sigma;
    }
}

// clmm maximises the same adaptive-quadrature likelihood with Newton steps; its standard errors
// come from the full Hessian, as ours do (in the thresholds themselves), so they agree closely.
TEST(OrdinalMixedModel, MatchesClmmAdaptiveQuadrature) {
    const auto table = readMultilevelCsv("ordinal_intercept.csv");
    const auto fit = ordinal::fitCumulativeRI(table.numbers("y"), glmmColumns(table, {"x1", "x2"}), {"x1", "x2"},
                                              table.text("g"), 0.95, "g");
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->converged);
    EXPECT_NEAR(fit->logLikelihood, glmmReference("ord.logLik"), 2e-5);
    // The reference numbers its entries with the thresholds first and the slopes after them, so
    // the rows are joined in that order. Five categories give four thresholds, and x1 and x2 bring
    // the total to six.
    std::vector<zentra::OrdinalMixedParameter> rows = fit->thresholds;
    rows.insert(rows.end(), fit->coefficients.begin(), fit->coefficients.end());
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const double se = glmmReference("ord.se." + std::to_string(j));
        // The tolerance is scaled by the reference standard error: an estimate may be off by 2% of
        // it, and the standard error itself by 0.5%.
        EXPECT_NEAR(rows[j].estimate, glmmReference("ord.est." + std::to_string(j)), 0.02 * se) << j;
        EXPECT_NEAR(rows[j].standardError, se, 5e-3 * se) << j;
        EXPECT_EQ(rows[j].isThreshold, j < 4);
    }
    const double variance = glmmReference("ord.var");
    EXPECT_NEAR(fit->interceptVariance, variance, 5e-3 * variance);
    EXPECT_EQ(fit->thresholds[0].name, "1|2");
    EXPECT_EQ(fit->coefficients[1].name, "x2");
    EXPECT_EQ(fit->categories, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(fit->nClusters, 50);
    // Even this converged fit with 50 clusters is marked caution, because the proportional-odds
    // note is itself an issue. Code that reads the status should not take caution as a failed fit.
    EXPECT_EQ(fit->readiness.status, AnalysisReadinessStatus::caution);
    ASSERT_EQ(fit->readiness.issues.size(), 1u);
    EXPECT_EQ(fit->readiness.issues[0].message,
              "Proportional odds is assumed: each predictor shifts all category thresholds equally.");
}

// `clusters` clusters of equal size with levels cycling through `levels`.
struct OrdinalRows {
    std::vector<std::optional<double>> y;
    // One empty predictor column is there from the start, so x[0] can be appended to at once.
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> g;
};

OrdinalRows ordinalRows(int n, int clusters, const std::vector<double>& levels) {
    OrdinalRows d;
    for (int i = 0; i < n; ++i) {
        // With three levels each block of five rows takes the indexes 0, 1, 2, 0, 1. Thirty rows
        // thus hold the levels 12, 12 and 6 times, and forty rows 16, 16 and 8 times, so no level
        // falls below five by itself.
        d.y.push_back(levels[(i * 7 + i / 5) % levels.size()]);
        d.x[0].push_back(0.1 * (i % 9) - 0.4);
        // The sizes differ by one when n is not a multiple of the cluster count: 30 rows over 9
        // labels give four rows to k0, k1 and k2 and three to the others.
        d.g.push_back("k" + std::to_string(i % clusters));
    }
    return d;
}

TEST(OrdinalMixedModel, AbsentResultsLabelsAndMessages) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Too few cases, too few or too many levels, one cluster: nothing.
    auto few = ordinalRows(29, 4, {1, 2, 3});
    EXPECT_FALSE(ordinal::fitCumulativeRI(few.y, few.x, {"x"}, few.g, 0.95, "g"));
    auto two = ordinalRows(60, 4, {1, 2});
    EXPECT_FALSE(ordinal::fitCumulativeRI(two.y, two.x, {"x"}, two.g, 0.95, "g"));
    std::vector<double> thirteen;
    for (int i = 0; i < 13; ++i) thirteen.push_back(i);
    auto many = ordinalRows(130, 4, thirteen);
    EXPECT_FALSE(ordinal::fitCumulativeRI(many.y, many.x, {"x"}, many.g, 0.95, "g"));
    auto one = ordinalRows(60, 1, {1, 2, 3});
    EXPECT_FALSE(ordinal::fitCumulativeRI(one.y, one.x, {"x"}, one.g, 0.95, "g"));
    EXPECT_FALSE(ordinal::fitCumulativeRI(one.y, one.x, {}, one.g, 0.95, "g"));

    // Thirty usable rows only once the blank label, the infinite outcome and the NaN or
    // missing predictor values are removed.
    auto screened = ordinalRows(30, 9, {0.5, 1.5, 2.5});
    screened.y.push_back(std::numeric_limits<double>::infinity());
    screened.x[0].push_back(0.0);
    screened.g.push_back("k1");
    screened.y.push_back(1.5);
    screened.x[0].push_back(nan);
    screened.g.push_back("k1");
    screened.y.push_back(1.5);
    screened.x[0].push_back(std::nullopt);
    screened.g.push_back("k1");
    screened.y.push_back(1.5);
    screened.x[0].push_back(0.2);
    screened.g.push_back(" \n");
    // Row 3 already has the label k3. If the spaces were kept it would count as a tenth cluster,
    // and the warning about fewer than 10 groups, expected below, would not appear.
    screened.g[3] = " k3 ";  // the same cluster as k3
    const auto fit = ordinal::fitCumulativeRI(screened.y, screened.x, {"x"}, screened.g, 0.95, "g");
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->n, 30);
    EXPECT_EQ(fit->nClusters, 9);
    EXPECT_EQ(fit->readiness.totalRows, 34);
    EXPECT_EQ(fit->categories, (std::vector<std::string>{"0.5", "1.5", "2.5"}));
    EXPECT_EQ(fit->thresholds[1].name, "1.5|2.5");
    const auto& issues = fit->readiness.issues;
    // The cluster warning is expected just before the last issue. Without this size check, size()
    // - 2 would wrap around on a shorter list.
    ASSERT_GE(issues.size(), 2u);
    EXPECT_EQ(issues[issues.size() - 2].message,
              "Only 9 clusters; the intercept variance and cluster-level inferences are unstable with fewer than 10 groups.");
    EXPECT_EQ(fit->readiness.minimumRequired, "An ordered outcome with 3–12 levels, ≥2 clusters, ≥30 complete cases");

    // Sparse categories: singular and plural wording.
    struct SparseCase {
        std::vector<double> extraLevels;
        std::string message;
    };
    for (const SparseCase& c : {SparseCase{{7, 7, 7, 7}, "1 outcome category has fewer than five observations; "
                                                          "thresholds near sparse categories are unstable."},
                                SparseCase{{7, 7, 8}, "2 outcome categories have fewer than five observations; "
                                                      "thresholds near sparse categories are unstable."}}) {
        // Ten clusters are just enough to avoid the small-cluster warning, which the last loop
        // confirms. The extra rows join the existing cluster k2, so they add sparse levels without
        // changing the cluster count: four 7s make one sparse category, two 7s and one 8 make two.
        auto rows = ordinalRows(40, 10, {1, 2, 3});
        for (double level : c.extraLevels) {
            rows.y.push_back(level);
            rows.x[0].push_back(0.3);
            rows.g.push_back("k2");
        }
        const auto sparse = ordinal::fitCumulativeRI(rows.y, rows.x, {"x"}, rows.g, 0.95, "g");
        ASSERT_TRUE(sparse);
        bool found = false;
        for (const auto& issue : sparse->readiness.issues) found = found || issue.message == c.message;
        EXPECT_TRUE(found) << c.message;
        for (const auto& issue : sparse->readiness.issues) EXPECT_EQ(issue.message.find("clusters;"), std::string::npos);
    }

    EXPECT_EQ(ordinal::detail::ordinalLevelLabel(3), "3");
    EXPECT_EQ(ordinal::detail::ordinalLevelLabel(-2), "-2");
    EXPECT_EQ(ordinal::detail::ordinalLevelLabel(2.5), "2.5");
    EXPECT_EQ(ordinal::detail::ordinalLevelLabel(0.1), "0.1");

    // The callback answers false five times and true from the sixth poll on. The fit must
    // therefore poll at least six times and then return nothing rather than a partial result.
    int polls = 0;
    auto cancelRows = ordinalRows(60, 10, {1, 2, 3});
    EXPECT_FALSE(ordinal::fitCumulativeRI(cancelRows.y, cancelRows.x, {"x"}, cancelRows.g, 0.95, "g",
                                          [&] { return ++polls > 5; }));
}

}  // namespace
