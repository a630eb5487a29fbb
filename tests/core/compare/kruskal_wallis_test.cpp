#include "core/compare/kruskal_wallis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using zentra::ANOVAVariant;
using zentra::NamedNumericGroup;
using zentra::PostHocMethod;
namespace GroupComparisonEngine = zentra::GroupComparisonEngine;

// Values from R's kruskal.test on the same lists.
TEST(KruskalWallis, TextbookCasesWithAndWithoutTies) {
    struct Case {
        std::string name;
        std::vector<NamedNumericGroup> groups;
        double h;
        double p;
    };
    const std::vector<Case> cases{
        // Ranks 1 to 6, R = 6 and 15: H = 12/42 (12 + 75) - 21 = 27/7, no ties.
        {"separated", {{"a", {1, 2, 3}}, {"b", {4, 5, 6}}}, 3.8571428571428577, 0.04953461343562679},
        // The three 2s share rank 3: H0 = 7/3 divided by C = 1 - 24/210.
        {"tied", {{"a", {1, 2, 2}}, {"b", {2, 3, 4}}}, 2.6344086021505366, 0.10457099306437311},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = GroupComparisonEngine::kruskalWallis(c.groups);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->variant, ANOVAVariant::kruskalWallis);
        EXPECT_NEAR(result->f, c.h, 1e-12);
        EXPECT_NEAR(result->pValue, c.p, 1e-12);
        EXPECT_EQ(result->dfBetween, 1);
        EXPECT_EQ(result->dfWithin, 4);
        EXPECT_EQ(result->dfNumerator, 1.0);
        EXPECT_EQ(result->dfDenominator, 4.0);
        EXPECT_NEAR(result->etaSquared, (c.h - 1.0) / 4.0, 1e-12);
        EXPECT_EQ(result->ssBetween, 0.0);
        EXPECT_EQ(result->ssWithin, 0.0);
    }
    EXPECT_NEAR(GroupComparisonEngine::kruskalWallis(cases[0].groups)->etaSquared, 5.0 / 7.0, 1e-12);
    EXPECT_NEAR(7.0 / 3.0 / (1.0 - 24.0 / 210.0), 2.6344086021505366, 1e-12);
}

TEST(KruskalWallis, AllValuesTiedLeaveNothingToCorrectOrCompare) {
    const std::vector<NamedNumericGroup> groups{{"a", {4, 4, 4}}, {"b", {4, 4}}, {"c", {4, 4, 4, 4}}};
    const auto result = GroupComparisonEngine::kruskalWallis(groups);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->f, 0.0);
    EXPECT_EQ(result->pValue, 1.0);
    EXPECT_EQ(result->etaSquared, 0.0);
    EXPECT_TRUE(GroupComparisonEngine::dunnTest(groups).empty());
}

TEST(KruskalWallis, SmallGroupsAreDropped) {
    const auto withSingle = GroupComparisonEngine::kruskalWallis({{"a", {1, 2, 3}}, {"one", {0}}, {"b", {4, 5, 6}}});
    ASSERT_TRUE(withSingle);
    EXPECT_NEAR(withSingle->f, 27.0 / 7.0, 1e-12);
    EXPECT_EQ(withSingle->dfBetween, 1);

    const std::vector<NamedNumericGroup> oneLeft{{"a", {1, 2, 3}}, {"one", {0}}};
    EXPECT_FALSE(GroupComparisonEngine::kruskalWallis(oneLeft));
    EXPECT_TRUE(GroupComparisonEngine::dunnTest(oneLeft).empty());

}

// A NaN or an infinity has no rank: it is a missing value, and a group counts by its finite
// values (R drops NaN the same way; it would rank +-Inf as extremes).
TEST(KruskalWallis, NonFiniteValuesAreMissing) {
    constexpr double missingValue = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinite = std::numeric_limits<double>::infinity();
    // R (tools/rank_ties_reference.R): kruskal.test(list(g1, g2, g3)) on the finite values
    // g1 = {2.1, 3.4, 3.4, 1.9}, g2 = {4.2, 5.1, 3.4, 6.0}, g3 = {6.3, 7.7, 5.1}:
    // H = 7.4941860465116248, p = 0.023586210861163429. The fourth group has one finite value.
    const std::vector<NamedNumericGroup> groups{{"g1", {2.1, missingValue, 3.4, 3.4, 1.9}},
                                                {"g2", {4.2, 5.1, infinite, 3.4, 6.0}},
                                                {"g3", {-infinite, 6.3, 7.7, 5.1}},
                                                {"g4", {missingValue, 1.0, infinite}}};
    const auto r = GroupComparisonEngine::kruskalWallis(groups);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->f, 7.4941860465116248, 1e-12);
    EXPECT_NEAR(r->pValue, 0.023586210861163429, 1e-12);
    EXPECT_EQ(r->dfBetween, 2);
    EXPECT_EQ(r->dfWithin, 11 - 3);

    // Dunn's pairs on R's reference groups of RowsInPairOrderWithHolmAdjustment, with non-finite
    // values added: the same z and Holm p.
    const auto dunn = GroupComparisonEngine::dunnTest(
        {{"a", {1, 2, missingValue, 3, 4, 5}}, {"b", {3, 4, 5, infinite, 6, 7}}, {"c", {-infinite, 4, 5, 6, 7, 8.5}}, {"d", {missingValue, missingValue}}});
    ASSERT_EQ(dunn.size(), 3u);
    const std::vector<double> z{1.5711423106426223, 2.3924212457512661, 0.8212789351086438};
    const std::vector<double> holm{0.23229919314715608, 0.050212859182875672, 0.41148740353041097};
    for (std::size_t i = 0; i < dunn.size(); ++i) {
        EXPECT_NEAR(dunn[i].testStatistic, -z[i], 1e-12) << i;
        EXPECT_NEAR(dunn[i].adjustedPValue, holm[i], 1e-12) << i;
    }

    const std::vector<NamedNumericGroup> oneFinite{{"a", {1, 2, missingValue}}, {"b", {4, infinite, missingValue}}};
    EXPECT_FALSE(GroupComparisonEngine::kruskalWallis(oneFinite));
    EXPECT_TRUE(GroupComparisonEngine::dunnTest(oneFinite).empty());
}

TEST(KruskalWallis, GroupsSharingANameKeepTheirOwnRankSums) {
    const auto shared = GroupComparisonEngine::kruskalWallis({{"a", {1, 2, 3}}, {"a", {4, 5, 6}}});
    ASSERT_TRUE(shared);
    EXPECT_NEAR(shared->f, 27.0 / 7.0, 1e-12);
    EXPECT_EQ(GroupComparisonEngine::dunnTest({{"a", {1, 2, 3}}, {"a", {4, 5, 6}}}).size(), 1u);
}

// R: rstatix::dunn_test(y ~ g, p.adjust.method = "holm") on a = {1..5}, b = {3..7},
// c = {4, 5, 6, 7, 8.5}: z (later minus earlier) 1.5711423106426223, 2.3924212457512661,
// 0.8212789351086438; p 0.11614959657357804, 0.016737619727625223, 0.41148740353041097; Holm
// 0.23229919314715608, 0.050212859182875672, 0.41148740353041097.
TEST(DunnTest, RowsInPairOrderWithHolmAdjustment) {
    const std::vector<NamedNumericGroup> groups{{"a", {1, 2, 3, 4, 5}}, {"b", {3, 4, 5, 6, 7}}, {"c", {4, 5, 6, 7, 8.5}}};
    const auto rows = GroupComparisonEngine::dunnTest(groups);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> pairs{"a-b", "a-c", "b-c"};
    const std::vector<double> z{1.5711423106426223, 2.3924212457512661, 0.8212789351086438};
    const std::vector<double> raw{0.11614959657357804, 0.016737619727625223, 0.41148740353041097};
    const std::vector<double> holm{0.23229919314715608, 0.050212859182875672, 0.41148740353041097};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(pairs[i]);
        EXPECT_EQ(rows[i].groupA + "-" + rows[i].groupB, pairs[i]);
        EXPECT_NEAR(rows[i].testStatistic, -z[i], 1e-12);  // the engine's rows are earlier minus later
        EXPECT_NEAR(rows[i].meanDifference, rows[i].testStatistic * rows[i].standardError, 1e-12);
        EXPECT_NEAR(rows[i].rawPValue, raw[i], 1e-12);
        EXPECT_NEAR(rows[i].adjustedPValue, holm[i], 1e-12);
        EXPECT_EQ(rows[i].method, PostHocMethod::dunn);
        EXPECT_FALSE(rows[i].degreesOfFreedom || rows[i].confidenceIntervalLower || rows[i].confidenceIntervalUpper ||
                     rows[i].effectSize || rows[i].hedgesG);
        // Each sentence follows the adjusted p: a-c has a raw p of .017 that adjusts to .050.
        EXPECT_EQ(rows[i].interpretation,
                  rows[i].groupA + " and " + rows[i].groupB + " do not differ after Dunn's test (Holm-adjusted).");
    }
    // The smallest raw p is multiplied by 3.
    EXPECT_NEAR(rows[1].adjustedPValue, 3.0 * rows[1].rawPValue, 1e-15);

    const auto apart = GroupComparisonEngine::dunnTest({{"low", {1, 2, 3, 4, 5, 6}}, {"high", {11, 12, 13, 14, 15, 16}}});
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(apart[0].interpretation, "low and high differ after Dunn's test (Holm-adjusted).");
}
