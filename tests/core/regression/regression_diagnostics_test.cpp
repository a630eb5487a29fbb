/*
 * Checks variance inflation factors, the Breusch-Pagan test and per-case influence measures in
 * three ways: against hand-worked numbers, by an invariance, and against stored R output. The
 * small inline cases separate inputs that return an empty result from those that return entries
 * holding infinite or NaN values. The last test sends two fixture models through the three
 * diagnostics, then passes the computed residuals on to the Shapiro-Wilk test. Fixture columns are
 * looked up by header, and an unknown header yields an empty column, not an error.
 */
#include "core/regression/regression_diagnostics.h"

#include "core/describe/normality_tests.h"
#include "regression_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zentra {
namespace {

using regression_test::fixturePath;
using regression_test::relativeDifference;
using Columns = std::vector<std::vector<double>>;

TEST(VarianceInflation, TwoPredictorsShareOneOverOneMinusRSquared) {
    const std::vector<double> a{1, 2, 3, 4, 5, 6, 7, 8}, b{2, 1, 4, 3, 7, 5, 8, 9};
    // Pearson r of a and b, written out.
    double ma = 0, mb = 0;
    // The divisor 8 is the length of a and b and must change with them. The means come out as 36 /
    // 8 = 4.5 and 39 / 8 = 4.875.
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / 8;
        mb += b[i] / 8;
    }
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // Here sab = 45.5, saa = 42 and sbb = 58.875, so r2 is about 0.837.
    const double r2 = sab * sab / (saa * sbb);
    const auto entries = VarianceInflation::factors({a, b}, {"a", "b"});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "a");
    EXPECT_EQ((*entries)[1].name, "b");
    for (const auto& e : *entries) {
        // Regressing a on b and b on a gives the same R squared, so both entries must show a VIF
        // of about 6.14 and a tolerance of about 0.163.
        EXPECT_NEAR(e.vif, 1 / (1 - r2), 1e-12);
        EXPECT_NEAR(e.tolerance, 1 - r2, 1e-12);
    }

    // Orthogonal contrasts: nothing to inflate.
    const auto plain = VarianceInflation::factors({{1, -1, 1, -1, 1, -1}, {1, 1, -1, -1, 0, 0}}, {"u", "v"});
    ASSERT_TRUE(plain);
    for (const auto& e : *plain) {
        // Both columns sum to 0 and their products 1, -1, -1, 1, 0, 0 cancel, so r squared is 0
        // and both measures are 1.
        EXPECT_NEAR(e.vif, 1.0, 1e-12);
        EXPECT_NEAR(e.tolerance, 1.0, 1e-12);
    }
}

TEST(VarianceInflation, InputsThatGiveNothingAndCollinearEntries) {
    const std::vector<double> a{1, 2, 3, 4, 5, 6}, b{2, 1, 4, 3, 6, 5}, c{1, 1, 2, 3, 5, 8};
    // A lone predictor has no others to be regressed on.
    EXPECT_FALSE(VarianceInflation::factors({a}, {"a"}));
    EXPECT_FALSE(VarianceInflation::factors({a, b}, {"a"}));
    EXPECT_FALSE(VarianceInflation::factors({{1, 2, 3}, {3, 1, 2}}, {"a", "b"}));  // m = p + 1
    // A constant column empties the whole result, unlike the collinear columns further down, which
    // still get entries.
    EXPECT_FALSE(VarianceInflation::factors({a, std::vector<double>(6, 2.0)}, {"a", "k"}));
    EXPECT_FALSE(VarianceInflation::factors({a, {1, 2, 3}}, {"a", "b"}));

    // c exactly a + b: each is predicted perfectly by the others (infinite VIF, tolerance 0).
    std::vector<double> sum(6);
    for (std::size_t i = 0; i < 6; ++i) sum[i] = a[i] + b[i];
    const auto exact = VarianceInflation::factors({a, b, sum}, {"a", "b", "a+b"});
    ASSERT_TRUE(exact);
    // Rounding can leave a tiny residual in an auxiliary fit, so a huge finite VIF is accepted as
    // well as an infinite one.
    for (const auto& e : *exact) EXPECT_TRUE(!std::isfinite(e.vif) || e.vif > 1e12) << e.name << " " << e.vif;

    // Two copies of a among the others of c: c's auxiliary fit is blocked, so its VIF is NaN.
    const auto blocked = VarianceInflation::factors({c, a, a}, {"c", "a1", "a2"});
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(std::isnan((*blocked)[0].vif));
    EXPECT_TRUE(std::isnan((*blocked)[0].tolerance));
}

TEST(BreuschPagan, RowCountsAndDegenerateResiduals) {
    const std::vector<double> x{1, 2, 3, 4, 5}, y{2, 1, 4, 3, 7};
    // p = 2: 4 rows give nothing, 5 rows a result.
    EXPECT_FALSE(BreuschPagan::test({{1, 2, 3, 4}, {2, 1, 4, 3}}, std::vector<double>{1, 3, 2, 5}));
    const auto five = BreuschPagan::test({x, {2, 1, 4, 3, 6}}, y);
    ASSERT_TRUE(five);
    // The degrees of freedom equal the number of predictors, not the residual count 5 - 2 - 1.
    EXPECT_EQ(five->df, 2);
    EXPECT_EQ(five->n, 5);
    EXPECT_FALSE(BreuschPagan::test({}, y));
    // The outcome is exactly 1 + 2x, so no residual variance is left to test.
    EXPECT_FALSE(BreuschPagan::test({x}, std::vector<double>{3, 5, 7, 9, 11}));  // every residual 0
    // Residuals +-1 everywhere: the squared residuals do not vary.
    EXPECT_FALSE(BreuschPagan::test({{0, 0, 1, 1}}, std::vector<double>{0, 2, 0, 2}));
    // A blocked main fit.
    EXPECT_FALSE(BreuschPagan::test({x, x}, y));
}

TEST(BreuschPagan, ScalingTheOutcomeChangesNothing) {
    const auto table = regression_test::readNumericCsv(fixturePath("mtcars.csv"));
    const Columns x{table.column("wt"), table.column("hp")};
    auto y = table.column("mpg");
    // The base result has to be taken before the loop below rescales y in place.
    const auto base = BreuschPagan::test(x, y);
    // The factor multiplies the squared residuals by 37.5 * 37.5 = 1406.25. Both statistics are
    // relative to the overall residual variance, so it cancels up to rounding.
    for (double& v : y) v *= -37.5;
    const auto scaled = BreuschPagan::test(x, y);
    ASSERT_TRUE(base && scaled);
    EXPECT_NEAR(scaled->koenkerStatistic, base->koenkerStatistic, 1e-10 * base->koenkerStatistic);
    EXPECT_NEAR(scaled->classicStatistic, base->classicStatistic, 1e-10 * base->classicStatistic);
}

// R 4.2.2 with car 3.1.1 and lmtest 0.9.40 (tools/regression_reference.R): car::vif,
// lmtest::bptest(studentize = TRUE / FALSE), shapiro.test(residuals), hatvalues, rstandard and
// cooks.distance.
TEST(RegressionDiagnostics, MatchRAndItsPackagesOnMtcarsAndAttitude) {
    const auto reference = regression_test::readReference(fixturePath("r_reference.txt"));
    for (const auto& model : regression_test::referenceModels()) {
        SCOPED_TRACE(model.name);
        const auto table = regression_test::readNumericCsv(fixturePath(model.name + ".csv"));
        Columns x;
        for (const auto& p : model.predictors) x.push_back(table.column(p));
        const auto& y = table.column(model.outcome);
        // Keys join the model and the quantity, as in "mtcars.vif". A missing key makes at()
        // throw, so it cannot pass unnoticed.
        const auto ref = [&](const std::string& key) { return reference.at(model.name + "." + key); };
        const auto close = [](double ours, double r) { EXPECT_LE(relativeDifference(ours, r), 1e-8) << ours << " vs R " << r; };

        const auto vif = VarianceInflation::factors(x, model.predictors);
        ASSERT_TRUE(vif);
        for (std::size_t j = 0; j < x.size(); ++j) {
            close((*vif)[j].vif, ref("vif")[j]);
            EXPECT_EQ((*vif)[j].name, model.predictors[j]);
        }

        const auto bp = BreuschPagan::test(x, y);
        ASSERT_TRUE(bp);
        // Each bp entry holds the statistic first and its p-value second.
        close(bp->koenkerStatistic, ref("bp.koenker")[0]);
        close(bp->koenkerPValue, ref("bp.koenker")[1]);
        close(bp->classicStatistic, ref("bp.classic")[0]);
        close(bp->classicPValue, ref("bp.classic")[1]);

        const auto influence = RegressionInfluence::cases(x, y);
        ASSERT_TRUE(influence);
        const auto residuals = ref("residuals");
        // This is the signed maximum. Residuals of a model with an intercept sum to 0, so it is
        // positive unless they are all 0.
        const double scale = *std::max_element(residuals.begin(), residuals.end());
        ASSERT_EQ(influence->residuals.size(), residuals.size());
        for (std::size_t i = 0; i < residuals.size(); ++i) {
            SCOPED_TRACE(i);
            // Residuals near 0 are compared against the largest one.
            EXPECT_NEAR(influence->residuals[i], residuals[i], 1e-8 * scale);
            close(influence->fitted[i], ref("fitted")[i]);
            close(influence->leverage[i], ref("leverage")[i]);
            // The tolerance is absolute up to size 1 and relative above it: a value of 2.5 is
            // allowed 2.5e-8.
            EXPECT_NEAR(influence->standardizedResiduals[i], ref("rstandard")[i], 1e-8 * std::max(1.0, std::abs(ref("rstandard")[i])));
            close(influence->cooksDistance[i], ref("cooks")[i]);
        }

        // The input is our own residuals, not R's, so this checks the chain from fit to normality
        // test.
        const auto sw = NormalityTests::shapiroWilk(influence->residuals);
        ASSERT_TRUE(sw);
        close(sw->statistic, ref("shapiro")[0]);
        close(sw->pValue, ref("shapiro")[1]);
    }
}

}  // namespace
}  // namespace zentra
