#include "core/compare/nonparametric_tests.h"

#include "tests/support/categorical_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using zentra::testing::categoricalReference;
using zentra::testing::closeRelative;
namespace NonparametricTests = zentra::NonparametricTests;

namespace {
using Sample = std::vector<double>;
}

TEST(NonparametricTests, MannWhitneyWorkedExample) {
    // {1, 2, 3} against {4, 5, 6}: R1 = 6, U1 = 0, σ² = 9/12 · 7 = 5.25, z = −4.5 / √5.25.
    const auto r = NonparametricTests::mannWhitneyU(Sample{1, 2, 3}, Sample{4, 5, 6});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->u, 0.0);
    EXPECT_DOUBLE_EQ(r->z, -4.5 / std::sqrt(5.25));
    EXPECT_NEAR(r->z, -1.964, 5e-4);
    // R: 2 * pnorm(-4.5 / sqrt(5.25)) = 0.04953461
    EXPECT_TRUE(closeRelative(r->pValue, 0.049534613435626706));
    EXPECT_DOUBLE_EQ(r->effectSizeR, 4.5 / std::sqrt(5.25) / std::sqrt(6.0));
    EXPECT_EQ(r->n1, 3);
    EXPECT_EQ(r->n2, 3);

    // Swapped: the same U and p, z with the other sign.
    const auto swapped = NonparametricTests::mannWhitneyU(Sample{4, 5, 6}, Sample{1, 2, 3});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->u, r->u);
    EXPECT_EQ(swapped->pValue, r->pValue);
    EXPECT_EQ(swapped->z, -r->z);

    EXPECT_FALSE(NonparametricTests::mannWhitneyU(Sample{2, 2}, Sample{2, 2, 2}));
    EXPECT_FALSE(NonparametricTests::mannWhitneyU(Sample{}, Sample{1, 2}));
}

TEST(NonparametricTests, SignedRankWorkedExamples) {
    EXPECT_FALSE(NonparametricTests::wilcoxonSignedRank(Sample{1, 2, 3}, Sample{1, 2, 3}));
    EXPECT_FALSE(NonparametricTests::wilcoxonSignedRank(Sample{1, 2}, Sample{1, 2, 3}));

    // One non-zero difference of +2: n = 1, W+ = 1, σ = 0.5, z = 1.
    const auto one = NonparametricTests::wilcoxonSignedRank(Sample{5, 3, 4}, Sample{5, 5, 4});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->n, 1);
    EXPECT_EQ(one->wPlus, 1.0);
    EXPECT_DOUBLE_EQ(one->z, 1.0);
    // R: 2 * pnorm(-1) = 0.3173105
    EXPECT_TRUE(closeRelative(one->pValue, 0.31731050786291415));

    // Differences −1, 1, 2: ranks 1.5, 1.5, 3, so W+ = 4.5.
    const auto tied = NonparametricTests::wilcoxonSignedRank(Sample{1, 1, 1}, Sample{0, 2, 3});
    ASSERT_TRUE(tied);
    EXPECT_EQ(tied->wPlus, 4.5);
    EXPECT_EQ(tied->n, 3);
}

TEST(NonparametricTests, FriedmanWorkedExamples) {
    // Two conditions, every subject higher on the second: R = (n, 2n), Q = n, W = 1.
    const std::vector<std::vector<double>> ordered{{1, 2}, {3, 7}, {0.5, 0.6}, {-4, 9}, {10, 11}};
    const auto r = NonparametricTests::friedman(ordered);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->chiSquare, 5.0);
    EXPECT_DOUBLE_EQ(r->kendallsW, 1.0);
    EXPECT_EQ(r->degreesOfFreedom, 1);
    EXPECT_EQ(r->subjects, 5);
    EXPECT_EQ(r->conditions, 2);

    // A subject tied on every condition adds (k + 1)/2 to each rank sum: Q stays at exactly 0
    // when every subject is.
    const auto flat = NonparametricTests::friedman({{3, 3, 3}, {1, 1, 1}});
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->chiSquare, 0.0);
    EXPECT_EQ(flat->pValue, 1.0);

    EXPECT_FALSE(NonparametricTests::friedman({{1, 2, 3, 4}, {1, 2, 3}}));
    EXPECT_FALSE(NonparametricTests::friedman({{1}, {2}}));
    EXPECT_FALSE(NonparametricTests::friedman({}));
}

TEST(NonparametricTests, AgreeWithR) {
    const auto& rank = categoricalReference()["rank"];

    // R: wilcox.test(x, y, exact = FALSE, correct = FALSE); W is U1. Untied samples, then
    // mtcars mpg by transmission, whose ties R corrects the variance for as the engine does.
    for (const char* key : {"mannWhitney", "mannWhitneyTied"}) {
        SCOPED_TRACE(key);
        const auto& entry = rank[key];
        const auto first = entry["first"].get<Sample>();
        const auto second = entry["second"].get<Sample>();
        const auto r = NonparametricTests::mannWhitneyU(first, second);
        ASSERT_TRUE(r);
        const double u1 = entry["w"];
        const double n1n2 = static_cast<double>(first.size() * second.size());
        EXPECT_TRUE(closeRelative(r->u, std::min(u1, n1n2 - u1)));
        EXPECT_TRUE(closeRelative(r->pValue, entry["p"])) << r->pValue;
        if (entry.contains("z")) {
            EXPECT_TRUE(closeRelative(r->z, entry["z"])) << r->z;
        }
    }

    // R: wilcox.test(after, before, paired = TRUE, exact = FALSE, correct = FALSE) on untied
    // differences. Designed difference: with tied |differences| R shrinks the variance by the
    // tie term; the engine's variance has no tie correction.
    {
        const auto& entry = rank["signedRank"];
        const auto r = NonparametricTests::wilcoxonSignedRank(entry["before"].get<Sample>(), entry["after"].get<Sample>());
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->wPlus, entry["v"]));
        EXPECT_TRUE(closeRelative(r->pValue, entry["p"])) << r->pValue;
    }

    // R: friedman.test(m) on rows without ties. Designed difference: R corrects Q for ties
    // within a subject, the engine does not.
    {
        const auto& entry = rank["friedman"];
        const auto r = NonparametricTests::friedman(entry["rowsBySubject"].get<std::vector<Sample>>());
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->chiSquare, entry["statistic"])) << r->chiSquare;
        EXPECT_EQ(r->degreesOfFreedom, entry["df"].get<std::int64_t>());
        EXPECT_TRUE(closeRelative(r->pValue, entry["p"])) << r->pValue;
    }
}
