#include "core/compare/group_comparison_tests.h"
#include "core/compare/homogeneity_tests.h"
#include "core/numerics/math_distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
using zentra::ANOVAVariant;
using zentra::LeveneCenter;
using zentra::NamedNumericGroup;
using zentra::WarningLevel;
namespace GroupComparisonEngine = zentra::GroupComparisonEngine;

TEST(HomogeneityTests, ShiftedGroupsHaveEqualSpreadExactly) {
    // {0, 2, 4} and {10, 12, 14}: both deviation lists are {2, 0, 2}, so F = 0 and p = 1.
    const std::vector<NamedNumericGroup> groups{{"low", {0, 2, 4}}, {"high", {10, 12, 14}}};
    const auto tests = GroupComparisonEngine::homogeneityTests(groups);
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(tests[0].testName, "Levene");
    EXPECT_EQ(tests[0].id(), "Levene");
    EXPECT_EQ(tests[1].testName, "Brown-Forsythe");
    for (const auto& test : tests) {
        EXPECT_EQ(test.statistic, 0.0);
        EXPECT_EQ(test.pValue, 1.0);
        EXPECT_EQ(test.df1, 1.0);
        EXPECT_EQ(test.df2, 4.0);
        EXPECT_EQ(test.warningLevel, WarningLevel::info);
        EXPECT_EQ(test.interpretation, test.testName + " test does not flag unequal variances at p < .05.");
    }
}

// R: car::leveneTest(y ~ g, center = mean) on {1..5} and {10, 20, ..., 50} gives
// F = 8.248939179632254, p = 0.020761963750463283; the median-centred form is the same here.
TEST(HomogeneityTests, UnequalSpreadIsFlaggedAsACaution) {
    const std::vector<NamedNumericGroup> groups{{"a", {1, 2, 3, 4, 5}}, {"b", {10, 20, 30, 40, 50}}};
    for (const LeveneCenter center : {LeveneCenter::mean, LeveneCenter::median}) {
        const auto result = GroupComparisonEngine::leveneTest(groups, center);
        ASSERT_TRUE(result);
        EXPECT_NEAR(result->statistic, 8.248939179632254, 1e-12);
        EXPECT_NEAR(result->pValue, 0.020761963750463283, 1e-12);
        EXPECT_EQ(result->warningLevel, WarningLevel::caution);
        EXPECT_EQ(result->interpretation,
                  result->testName + " test suggests unequal variances (p < .05).");
    }
}

TEST(HomogeneityTests, SmallGroupsAreDroppedAndPairsCannotBeTested) {
    // A single value is dropped: two groups of three remain, df1 = 1, df2 = 4.
    const auto result = GroupComparisonEngine::leveneTest({{"one", {5}}, {"a", {1, 2, 4}}, {"b", {3, 7, 8}}},
                                                          LeveneCenter::mean);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->df1, 1.0);
    EXPECT_EQ(result->df2, 4.0);

    // Groups of exactly two values: both deviations of a group are equal whatever the centre,
    // so there is no within-group spread to test against.
    const std::vector<NamedNumericGroup> pairs{{"a", {1, 5}}, {"b", {2, 3}}, {"c", {0, 10}}};
    EXPECT_FALSE(GroupComparisonEngine::leveneTest(pairs, LeveneCenter::mean));
    EXPECT_FALSE(GroupComparisonEngine::leveneTest(pairs, LeveneCenter::median));
    EXPECT_TRUE(GroupComparisonEngine::homogeneityTests(pairs).empty());
    EXPECT_TRUE(GroupComparisonEngine::homogeneityTests({{"a", {1, 2, 3}}}).empty());
}

// With two groups Welch's F is the square of Welch's t and its df2 is the t-test's df. R:
// t.test(a, b) and oneway.test(y ~ g) both give t^2 = F = 2.0902427851580394,
// df = 10.416468061263968, p = 0.1776498775530356.
TEST(RobustAnova, WelchWithTwoGroupsIsWelchsTSquared) {
    const std::vector<NamedNumericGroup> groups{{"a", {1, 4, 2, 8, 5, 7}}, {"b", {3, 9, 4, 12, 2, 10, 11}}};
    const auto welch = GroupComparisonEngine::welchANOVA(groups);
    ASSERT_TRUE(welch);
    EXPECT_EQ(welch->variant, ANOVAVariant::welch);
    EXPECT_NEAR(welch->f, 2.0902427851580394, 1e-12);
    EXPECT_NEAR(welch->dfDenominator, 10.416468061263968, 1e-12);
    EXPECT_NEAR(welch->pValue, 0.1776498775530356, 1e-12);
    EXPECT_EQ(welch->dfBetween, 1);
    EXPECT_EQ(welch->dfNumerator, 1.0);
    EXPECT_EQ(welch->dfWithin, 10);  // 10.42 rounded
    EXPECT_EQ(welch->etaSquared, 0.0);
    EXPECT_EQ(welch->ssBetween, 0.0);
    EXPECT_EQ(welch->ssWithin, 0.0);
}

// The whole-number df beside the fractional one used for p. Three groups of two values with
// variances 2, 4.5 and 4.5: the Brown-Forsythe df2 is (2 + 4.5 + 4.5)^2 / (4 + 20.25 + 20.25)
// = 121/44.5 = 2.719, shown as 3; variances 1, 4 and 4 give 81/33 = 2.45, shown as 2. R's
// oneway.test on {0, 2}, {0, 3}, {10, 13} gives the Welch df2 1.91708126036484, shown as 2.
TEST(RobustAnova, RoundedAndUnroundedDenominatorDegreesOfFreedom) {
    const std::vector<NamedNumericGroup> upward{{"a", {0, 2}}, {"b", {0, 3}}, {"c", {10, 13}}};
    const auto bf = GroupComparisonEngine::brownForsytheANOVA(upward);
    ASSERT_TRUE(bf);
    EXPECT_NEAR(bf->dfDenominator, 121.0 / 44.5, 1e-12);
    EXPECT_EQ(bf->dfWithin, 3);
    EXPECT_EQ(bf->pValue, zentra::MathDistributions::fRightTailPValue(bf->f, 2.0, bf->dfDenominator));

    const std::vector<NamedNumericGroup> downward{{"a", {0, std::sqrt(2.0)}}, {"b", {0, std::sqrt(8.0)}}, {"c", {5, 5 + std::sqrt(8.0)}}};
    const auto bfDown = GroupComparisonEngine::brownForsytheANOVA(downward);
    ASSERT_TRUE(bfDown);
    EXPECT_NEAR(bfDown->dfDenominator, 81.0 / 33.0, 1e-12);
    EXPECT_EQ(bfDown->dfWithin, 2);

    const auto welch = GroupComparisonEngine::welchANOVA(upward);
    ASSERT_TRUE(welch);
    EXPECT_NEAR(welch->f, 13.5253173584367, 1e-9);
    EXPECT_NEAR(welch->dfDenominator, 1.91708126036484, 1e-12);
    EXPECT_EQ(welch->dfWithin, 2);
    EXPECT_NEAR(welch->pValue, 0.074065884579728, 1e-12);
}

TEST(RobustAnova, ConstantGroupsAreLeftOutAndNamed) {
    const std::vector<NamedNumericGroup> groups{{"a", {1, 4, 2, 8, 5, 7}}, {"flat", {6, 6, 6}}, {"b", {3, 9, 4, 12, 2, 10, 11}}};
    const std::vector<NamedNumericGroup> withoutFlat{groups[0], groups[2]};
    const auto welch = GroupComparisonEngine::welchANOVA(groups);
    ASSERT_TRUE(welch);
    EXPECT_EQ(welch->dfBetween, 1);  // k = 2
    EXPECT_EQ(welch->f, GroupComparisonEngine::welchANOVA(withoutFlat)->f);
    ASSERT_EQ(welch->issues.size(), 1u);
    EXPECT_EQ(welch->issues[0].status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(welch->issues[0].message,
              "The Welch ANOVA leaves out group flat: all of its values are equal, so it has no variance to weight by.");

    const auto bf = GroupComparisonEngine::brownForsytheANOVA(groups);
    ASSERT_TRUE(bf);
    EXPECT_EQ(bf->f, GroupComparisonEngine::brownForsytheANOVA(withoutFlat)->f);
    ASSERT_EQ(bf->issues.size(), 1u);
    EXPECT_EQ(bf->issues[0].message,
              "The Brown-Forsythe ANOVA leaves out group flat: all of its values are equal, so it has no variance to "
              "weight by.");

    // Only one group with spread left: nothing to compare.
    const std::vector<NamedNumericGroup> oneVarying{{"a", {1, 2, 3}}, {"flat", {6, 6}}, {"flat2", {1, 1, 1}}};
    EXPECT_FALSE(GroupComparisonEngine::welchANOVA(oneVarying));
    EXPECT_FALSE(GroupComparisonEngine::brownForsytheANOVA(oneVarying));
    EXPECT_FALSE(GroupComparisonEngine::welchANOVA({{"a", {1, 2, 3}}, {"tiny", {4}}}));
}

TEST(RobustAnova, BrownForsytheOnEqualGroupSizes) {
    // With equal sizes the denominator is (1 - 1/k) times the sum of the variances, and the
    // numerator is the classic between-groups sum of squares.
    const std::vector<NamedNumericGroup> groups{{"a", {1, 2, 3, 5}}, {"b", {2, 6, 7, 9}}, {"c", {0, 4, 4, 12}}};
    const auto bf = GroupComparisonEngine::brownForsytheANOVA(groups);
    const auto classic = zentra::GroupComparisonTests::oneWayANOVA(groups);
    ASSERT_TRUE(bf && classic);
    const double sumOfVariances = 35.0 / 12.0 + 26.0 / 3.0 + 76.0 / 3.0;
    EXPECT_NEAR(bf->ssWithin, (1.0 - 1.0 / 3.0) * sumOfVariances, 1e-12);
    EXPECT_NEAR(bf->ssBetween, classic->ssBetween, 1e-12);
    EXPECT_NEAR(bf->f, bf->ssBetween / bf->ssWithin, 1e-12);
    EXPECT_TRUE(bf->issues.empty());
}
