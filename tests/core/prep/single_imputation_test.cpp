#include "core/prep/multiple_imputation.h"

// Rubin pooling lives with the numeric kernels; checked here against mice as the imputation
// uses it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "prep_test_support.h"

namespace zentra {
namespace {

using prep_test::NA;
namespace MI = MultipleImputation;

TEST(SingleImputation, MeanAndMedianFills) {
    const std::vector<NumericColumn> columns{{4, NA, 1, 3, 2}, {5, 1, NA, 3, NA}, {1, 2, 3, 4, 5}};
    const auto mean = MI::meanImpute(columns);
    EXPECT_EQ(mean.columns[0], (NumericColumn{4, 2.5, 1, 3, 2}));
    EXPECT_EQ(mean.columns[1], (NumericColumn{5, 1, 3, 3, 3}));
    EXPECT_EQ(mean.columns[2], columns[2]);
    EXPECT_TRUE(mean.unimputableColumns.empty());
    const auto median = MI::medianImpute(columns);
    EXPECT_EQ(median.columns[0], (NumericColumn{4, 2.5, 1, 3, 2}));  // 4, 1, 3, 2 -> 2.5
    EXPECT_EQ(median.columns[1], (NumericColumn{5, 1, 3, 3, 3}));    // 5, 1, 3 -> 3
    EXPECT_TRUE(MI::meanImpute({}).columns.empty());
}

TEST(SingleImputation, AllMissingColumnStaysMissingAndIsReported) {
    const std::vector<NumericColumn> columns{{1, 2, NA, 4}, {NA, NA, NA, NA}};
    for (const auto& result : {MI::meanImpute(columns), MI::medianImpute(columns), MI::regressionImpute(columns)}) {
        EXPECT_EQ(result.columns[1], (NumericColumn{NA, NA, NA, NA}));  // never zeros
        EXPECT_EQ(result.unimputableColumns, (std::vector<std::int64_t>{1}));
    }
    EXPECT_EQ(MI::meanImpute(columns).columns[0][2], 7.0 / 3.0);
    EXPECT_EQ(MI::medianImpute(columns).columns[0][2], 2.0);
    // The empty column is no predictor, so the other one has none and keeps its mean.
    EXPECT_EQ(MI::regressionImpute(columns).columns[0][2], 7.0 / 3.0);
    const std::vector<std::string> names{"age", "income"};
    const std::vector<std::int64_t> unimputable{1, 2};
    EXPECT_EQ(MI::unimputableMessage(unimputable, names),
              "These variables have no observed values and cannot be imputed; they are left "
              "missing rather than filled: income, V3.");
}

TEST(SingleImputation, RegressionIgnoresAnAllMissingPredictor) {
    // y = 1 + 2x exactly; the empty column would otherwise leave no complete row to fit on.
    const std::vector<NumericColumn> columns{{1, 2, 3, 4, 5, 6}, {3, 5, 7, NA, 11, NA}, {NA, NA, NA, NA, NA, NA}};
    const auto result = MI::regressionImpute(columns);
    EXPECT_NEAR(*result.columns[1][3], 9, 1e-12);
    EXPECT_NEAR(*result.columns[1][5], 13, 1e-12);
    EXPECT_EQ(result.unimputableColumns, (std::vector<std::int64_t>{2}));
}

TEST(SingleImputation, RegressionPassOrderAndFallbacks) {
    // Column 1 = 1 + 2 c0 + c2 where seen. Row 4 is predicted from c2 = 2 (13); row 5 misses c2
    // too, so its prediction takes c2's mean 2.5 (15.5). Column 2 = c1 - 1 - 2 c0 is fitted next,
    // and row 5 uses the 15.5 just written (2.5), not c1's mean 10.4 (which would give -2.6).
    const std::vector<NumericColumn> columns{
        {1, 2, 3, 4, 5, 6, 7}, {3, 8, 8, 13, NA, NA, 20}, {0, 3, 1, 4, 2, NA, 5}};
    const auto result = MI::regressionImpute(columns);
    EXPECT_NEAR(*result.columns[1][4], 13, 1e-9);
    EXPECT_NEAR(*result.columns[1][5], 15.5, 1e-9);
    EXPECT_NEAR(*result.columns[2][5], 2.5, 1e-9);

    // Two complete rows for two predictors and an intercept: too few, the means stay.
    const std::vector<NumericColumn> sparse{
        {1, NA, 3, NA, 5, NA}, {2, 4, 6, 8, NA, 12}, {1, 2, 3, 4, 5, 6}};
    const auto fallback = MI::regressionImpute(sparse);
    EXPECT_EQ(fallback, MI::meanImpute(sparse));
    EXPECT_EQ(fallback.columns[1][4], 6.4);
    // One column: the same as the mean fill.
    const std::vector<NumericColumn> single{{1, NA, 5}};
    EXPECT_EQ(MI::regressionImpute(single), MI::meanImpute(single));
}

TEST(SolveOLS, FitsAndRefusesDegenerateDesigns) {
    const auto beta = MI::solveOLS({{1}, {2}, {3}, {4}}, {3, 5, 7, 9});
    ASSERT_TRUE(beta);
    EXPECT_NEAR((*beta)[0], 1, 1e-12);
    EXPECT_NEAR((*beta)[1], 2, 1e-12);
    EXPECT_FALSE(MI::solveOLS({}, {}));
    EXPECT_FALSE(MI::solveOLS({{1}, {2}}, {1}));
    EXPECT_FALSE(MI::solveOLS({{1, 2}, {2, 3}}, {1, 2}));           // c <= k
    EXPECT_FALSE(MI::solveOLS({{1, 2}, {2, 4}, {3, 6}, {4, 8}}, {1, 2, 3, 4}));  // collinear
    EXPECT_FALSE(MI::solveOLS({{1}, {2, 3}, {4}}, {1, 2, 3}));      // ragged rows
}

TEST(RubinPooling, WorkedExampleAndEdgeCases) {
    const std::vector<double> q{1, 2, 3};
    const std::vector<double> u{1, 1, 1};
    const auto pooled = MI::pool(q, u, 0.95);
    ASSERT_TRUE(pooled);
    EXPECT_DOUBLE_EQ(pooled->estimate, 2);
    EXPECT_DOUBLE_EQ(pooled->withinVariance, 1);
    EXPECT_DOUBLE_EQ(pooled->betweenVariance, 1);
    EXPECT_DOUBLE_EQ(pooled->totalVariance, 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(pooled->degreesOfFreedom, 6.125);
    EXPECT_DOUBLE_EQ(pooled->fractionMissingInfo, 4.0 / 7.0);
    EXPECT_EQ(pooled->m, 3);

    EXPECT_FALSE(MI::pool(std::vector<double>{1}, std::vector<double>{1}, 0.95));
    EXPECT_FALSE(MI::pool(q, std::vector<double>{1, 1}, 0.95));

    const std::vector<double> same{5, 5, 5, 5};
    const auto noBetween = MI::pool(same, std::vector<double>{4, 4, 4, 4}, 0.95);
    ASSERT_TRUE(noBetween);
    EXPECT_TRUE(std::isinf(noBetween->degreesOfFreedom));
    EXPECT_EQ(noBetween->fractionMissingInfo, 0);
    // qnorm(0.975) = 1.959963984540054 (R).
    EXPECT_NEAR(noBetween->confidenceIntervalUpper, 5 + 2 * 1.959963984540054, 1e-12);
    const auto zero = MI::pool(same, std::vector<double>{0, 0, 0, 0}, 0.95);
    EXPECT_EQ(zero->standardError, 0);
    EXPECT_EQ(zero->confidenceIntervalLower, 5);
    EXPECT_EQ(zero->confidenceIntervalUpper, 5);
    for (const double level : {0.0, 1.0}) {
        const auto bad = MI::pool(q, u, level);
        ASSERT_TRUE(bad);
        EXPECT_TRUE(std::isnan(bad->confidenceIntervalLower));
        EXPECT_TRUE(std::isnan(bad->confidenceIntervalUpper));
        EXPECT_DOUBLE_EQ(bad->estimate, 2);
    }
    EXPECT_TRUE(std::isnan(MI::normalCritical(0)));
    EXPECT_NEAR(MI::normalCritical(0.1), 1.6448536269514722, 1e-13);  // qnorm(0.95)
}

// mice::pool.scalar(Q, U, n = Inf, rule = "rubin1987") with the classic degrees of freedom
// (m - 1)(1 + 1/r)^2 and lambda = (1 + 1/m) B / T worked out by hand in tools/prep_reference.R;
// the interval is qbar -/+ qt(0.975, df) sqrt(T).
TEST(RubinPooling, MatchesMicePoolScalar) {
    for (const auto& c : prep_test::prepReference().at("pool")) {
        const auto q = c.at("q").get<std::vector<double>>();
        const auto u = c.at("u").get<std::vector<double>>();
        const auto pooled = MI::pool(q, u, 0.95);
        ASSERT_TRUE(pooled);
        const auto near = [](double actual, double expected) {
            EXPECT_NEAR(actual, expected, 1e-10 * std::max(1.0, std::abs(expected)));
        };
        near(pooled->estimate, c.at("qbar").get<double>());
        near(pooled->withinVariance, c.at("ubar").get<double>());
        near(pooled->betweenVariance, c.at("b").get<double>());
        near(pooled->totalVariance, c.at("t").get<double>());
        near(pooled->degreesOfFreedom, c.at("df").get<double>());
        near(pooled->degreesOfFreedom, c.at("classicDf").get<double>());
        near(pooled->fractionMissingInfo, c.at("lambda").get<double>());
        EXPECT_NEAR(pooled->confidenceIntervalLower, c.at("lower").get<double>(), 1e-9);
        EXPECT_NEAR(pooled->confidenceIntervalUpper, c.at("upper").get<double>(), 1e-9);
    }
}

}  // namespace
}  // namespace zentra
