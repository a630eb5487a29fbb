/*
 * Checks the pooling of estimates from several imputed data sets by Rubin's rules: a worked
 * example, the limit where the estimates agree, and refused input. Failure takes two forms. Too
 * few data sets or unequal lengths give no result at all, while non-finite values give a result
 * whose readiness is blocked and whose checked figures are NaN. Callers therefore have to look at
 * the readiness as well as at whether a result exists.
 */
#include "core/numerics/multiple_imputation_pooling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zentra {
namespace {

// Estimates 1, 2, 3 with variances 1: Q = 2, U = 1, B = 1, T = 7/3, df = 2 (1 + 3/4)^2 = 6.125,
// FMI = 4/7. Interval from R: 2 + c(-1, 1) * sqrt(7/3) * qt(0.975, 6.125).
TEST(MultipleImputationPool, RubinsRulesOnAWorkedExample) {
    const std::vector<double> q{1, 2, 3}, u{1, 1, 1};
    const auto pooled = MultipleImputation::pool(q, u, 0.95);
    ASSERT_TRUE(pooled);
    EXPECT_DOUBLE_EQ(pooled->estimate, 2.0);
    EXPECT_DOUBLE_EQ(pooled->withinVariance, 1.0);
    EXPECT_DOUBLE_EQ(pooled->betweenVariance, 1.0);
    // Total variance is U + (1 + 1/m) B = 1 + 4/3. The missing-information fraction below is the
    // between part of it, (4/3) / (7/3) = 4/7.
    EXPECT_DOUBLE_EQ(pooled->totalVariance, 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(pooled->standardError, std::sqrt(7.0 / 3.0));
    EXPECT_DOUBLE_EQ(pooled->degreesOfFreedom, 6.125);
    EXPECT_DOUBLE_EQ(pooled->fractionMissingInfo, 4.0 / 7.0);
    EXPECT_NEAR(pooled->confidenceIntervalLower, -1.7193067603900416, 1e-10);
    EXPECT_NEAR(pooled->confidenceIntervalUpper, 5.7193067603900420, 1e-10);
    EXPECT_EQ(pooled->m, 3);
}

TEST(MultipleImputationPool, AgreeingEstimatesAndBadInput) {
    const std::vector<double> q{0.5, 0.5, 0.5, 0.5}, u{0.04, 0.04, 0.04, 0.04};
    const auto pooled = MultipleImputation::pool(q, u, 0.95);
    ASSERT_TRUE(pooled);
    // Equal estimates give a between variance of 0, so the degrees of freedom have no finite value
    // and the interval falls back to the normal quantile. The standard error is then sqrt(0.04) =
    // 0.2.
    EXPECT_TRUE(std::isinf(pooled->degreesOfFreedom));
    EXPECT_EQ(pooled->fractionMissingInfo, 0.0);
    // qnorm(0.975) = 1.9599639845400536 (R)
    EXPECT_NEAR(pooled->confidenceIntervalUpper, 0.5 + 0.2 * 1.9599639845400536, 1e-14);
    EXPECT_NEAR(MultipleImputation::normalCritical(0.05), 1.9599639845400536, 1e-14);
    EXPECT_TRUE(std::isnan(MultipleImputation::normalCritical(0.0)));

    // A level of 1 leaves alpha = 0, for which no finite critical value exists. Only the interval
    // is lost: the pooled result is still returned.
    const auto blank = MultipleImputation::pool(q, u, 1.0);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(std::isnan(blank->confidenceIntervalLower) && std::isnan(blank->confidenceIntervalUpper));
    // One data set gives no between variance, since that divides by m - 1.
    EXPECT_FALSE(MultipleImputation::pool(std::vector<double>{1.0}, std::vector<double>{1.0}, 0.95));
    EXPECT_FALSE(MultipleImputation::pool(q, std::vector<double>{1.0, 2.0}, 0.95));
}

// A NaN estimate used to pass every "> 0" test as false and come out as SE 0 and df infinite.
TEST(MultipleImputationPool, NonFiniteInputIsRefused) {
    const double poolNaN = std::numeric_limits<double>::quiet_NaN();
    const double poolInf = std::numeric_limits<double>::infinity();
    const std::vector<double> good{1, 2, 3};
    const std::vector<double> ones{1, 1, 1};
    const struct {
        const char* what;
        std::vector<double> estimates;
        std::vector<double> variances;
    } cases[] = {
        {"NaN estimate", {1, poolNaN, 3}, ones},
        {"infinite estimate", {-poolInf, 2, 3}, ones},
        {"NaN variance", good, {1, 1, poolNaN}},
        {"infinite variance", good, {poolInf, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pooled = MultipleImputation::pool(c.estimates, c.variances, 0.95);
        // Non-finite input still yields a result, so the reason can travel with it in the
        // readiness.
        ASSERT_TRUE(pooled);
        EXPECT_EQ(pooled->readiness.status, AnalysisReadinessStatus::blocked);
        ASSERT_EQ(pooled->readiness.issues.size(), 1u);
        EXPECT_EQ(pooled->readiness.issues[0],
                  (AnalysisReadinessIssue{AnalysisReadinessStatus::blocked,
                                          "Pooling needs a finite estimate and variance from every imputed data set."}));
        EXPECT_EQ(pooled->readiness.totalRows, 3);
        // Each case spoils one of three data sets, so two remain valid while m and totalRows still
        // count all three.
        EXPECT_EQ(pooled->readiness.validCases, 2);
        EXPECT_EQ(pooled->m, 3);
        for (const double figure : {pooled->estimate, pooled->standardError, pooled->degreesOfFreedom,
                                    pooled->confidenceIntervalLower, pooled->fractionMissingInfo})
            EXPECT_TRUE(std::isnan(figure));
    }

    // The same vectors without a spoiled value must come out ready, which shows that the block
    // above comes from the bad entry alone.
    const auto pooled = MultipleImputation::pool(good, ones, 0.95);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->readiness.status, AnalysisReadinessStatus::ready);
    EXPECT_TRUE(pooled->readiness.issues.empty());
    EXPECT_EQ(pooled->readiness.validCases, 3);
}

}  // namespace
}  // namespace zentra
