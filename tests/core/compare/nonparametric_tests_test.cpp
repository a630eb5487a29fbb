#include "core/compare/nonparametric_tests.h"

#include "tests/support/categorical_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using zentra::testing::categoricalReference;
using zentra::testing::closeRelative;
namespace NonparametricTests = zentra::NonparametricTests;

namespace {
using Sample = std::vector<double>;
using SubjectRows = std::vector<std::vector<double>>;
constexpr double kRankTestNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRankTestInf = std::numeric_limits<double>::infinity();

// Eight subjects rating five conditions on a 1-5 scale; two answer 3 throughout.
const SubjectRows& likertFiveConditions() {
    static const SubjectRows rows{{4, 4, 3, 3, 1}, {3, 3, 3, 3, 3}, {5, 2, 4, 3, 3}, {4, 4, 3, 2, 2},
                                  {3, 3, 3, 3, 3}, {4, 3, 3, 2, 2}, {4, 2, 3, 3, 4}, {4, 2, 4, 2, 3}};
    return rows;
}

// Twelve paired 1-5 answers: three zero differences, and the other nine tied in magnitude.
const Sample kLikertBefore{3, 2, 4, 3, 2, 3, 4, 2, 3, 1, 2, 5};
const Sample kLikertAfter{4, 4, 4, 5, 3, 4, 5, 3, 3, 3, 2, 4};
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
    // differences (tied ones: SignedRankCorrectsForTiesAsR).
    {
        const auto& entry = rank["signedRank"];
        const auto r = NonparametricTests::wilcoxonSignedRank(entry["before"].get<Sample>(), entry["after"].get<Sample>());
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->wPlus, entry["v"]));
        EXPECT_TRUE(closeRelative(r->pValue, entry["p"])) << r->pValue;
    }

    // R: friedman.test(m) on rows without ties (tied rows: FriedmanCorrectsForTiesAsR).
    {
        const auto& entry = rank["friedman"];
        const auto r = NonparametricTests::friedman(entry["rowsBySubject"].get<std::vector<Sample>>());
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->chiSquare, entry["statistic"])) << r->chiSquare;
        EXPECT_EQ(r->degreesOfFreedom, entry["df"].get<std::int64_t>());
        EXPECT_TRUE(closeRelative(r->pValue, entry["p"])) << r->pValue;
    }
}

// Reference values: tools/rank_ties_reference.R.
TEST(NonparametricTests, FriedmanCorrectsForTiesAsR) {
    // R: friedman.test(likert5) = 11.743119266055047, df 4, p = 0.019367312982876209 (without the
    // tie correction Q would be 8.00, p = .092). Kendall's W = Q / (n (k - 1)) = 0.3669724770642202.
    const auto r = NonparametricTests::friedman(likertFiveConditions());
    ASSERT_TRUE(r);
    EXPECT_TRUE(closeRelative(r->chiSquare, 11.743119266055047)) << r->chiSquare;
    EXPECT_EQ(r->degreesOfFreedom, 4);
    EXPECT_TRUE(closeRelative(r->pValue, 0.019367312982876209)) << r->pValue;
    EXPECT_TRUE(closeRelative(r->kendallsW, 0.3669724770642202)) << r->kendallsW;
    EXPECT_EQ(r->subjects, 8);
    EXPECT_EQ(r->conditions, 5);
}

TEST(NonparametricTests, SignedRankCorrectsForTiesAsR) {
    // R: wilcox.test(after, before, paired = TRUE, exact = FALSE, correct = FALSE): V = 41.5,
    // p = 0.019694254786486343; nine non-zero differences, and z from V with the tie-corrected
    // variance n(n + 1)(2n + 1)/24 - sum(t^3 - t)/48 is 2.332122365342419.
    const auto r = NonparametricTests::wilcoxonSignedRank(kLikertBefore, kLikertAfter);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->wPlus, 41.5);
    EXPECT_EQ(r->n, 9);
    EXPECT_TRUE(closeRelative(r->z, 2.332122365342419)) << r->z;
    EXPECT_TRUE(closeRelative(r->pValue, 0.019694254786486343)) << r->pValue;
    EXPECT_TRUE(closeRelative(r->effectSizeR, 2.332122365342419 / 3.0)) << r->effectSizeR;

    // Swapped: the same p, z with the other sign.
    const auto swapped = NonparametricTests::wilcoxonSignedRank(kLikertAfter, kLikertBefore);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->pValue, r->pValue);
    EXPECT_EQ(swapped->z, -r->z);
}

TEST(NonparametricTests, NonFiniteValuesAreMissing) {
    // A NaN or an infinity has no rank: the value (Mann-Whitney), its pair (Wilcoxon) or its
    // subject (Friedman) is left out, as a missing one. R drops NaN the same way and ranks +-Inf
    // as extremes; the references are R's results on the finite values.

    // R: wilcox.test(a6, b6, paired = TRUE, exact = FALSE, correct = FALSE), one of the six pairs
    // NaN: V = 13.5, p = 0.097689959346156846 on n = 5.
    const Sample b6{1, 2, 3, kRankTestNaN, 5, 6};
    const Sample a6{2, 4, 5, 1, 4, 8};
    const auto paired = NonparametricTests::wilcoxonSignedRank(b6, a6);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->n, 5);
    EXPECT_EQ(paired->wPlus, 13.5);
    EXPECT_TRUE(closeRelative(paired->pValue, 0.097689959346156846)) << paired->pValue;
    // An infinite value in either list drops its pair too.
    Sample a7 = a6, b7 = b6;
    a7.push_back(kRankTestInf);
    b7.push_back(1);
    a7.push_back(2);
    b7.push_back(-kRankTestInf);
    EXPECT_EQ(NonparametricTests::wilcoxonSignedRank(b7, a7), paired);
    EXPECT_FALSE(NonparametricTests::wilcoxonSignedRank(Sample{kRankTestNaN, 1}, Sample{2, kRankTestInf}));

    // R: wilcox.test(x, y, exact = FALSE, correct = FALSE) on the finite values: W = 7,
    // p = 0.044022195041670056.
    const Sample x{1.5, kRankTestNaN, 2, 2, 3.5, kRankTestInf, 4, 6};
    const Sample y{-kRankTestInf, 3, 4, 4, 5, 7, 8, kRankTestNaN, 9};
    const auto mw = NonparametricTests::mannWhitneyU(x, y);
    ASSERT_TRUE(mw);
    EXPECT_EQ(mw->n1, 6);
    EXPECT_EQ(mw->n2, 7);
    EXPECT_EQ(mw->u, 7.0);
    EXPECT_TRUE(closeRelative(mw->pValue, 0.044022195041670056)) << mw->pValue;
    EXPECT_FALSE(NonparametricTests::mannWhitneyU(Sample{kRankTestNaN, kRankTestInf}, Sample{1, 2}));

    // Friedman: a subject with a NaN or an infinite rating is left out (R's friedman.test drops
    // the NaN row: Q = 11.743119266055047 as without it).
    SubjectRows rows = likertFiveConditions();
    rows.insert(rows.begin() + 3, {1, kRankTestNaN, 2, 3, 4});
    rows.push_back({5, 4, -kRankTestInf, 2, 1});
    const auto fr = NonparametricTests::friedman(rows);
    ASSERT_TRUE(fr);
    EXPECT_EQ(fr->subjects, 8);
    EXPECT_TRUE(closeRelative(fr->chiSquare, 11.743119266055047)) << fr->chiSquare;
    EXPECT_EQ(fr, NonparametricTests::friedman(likertFiveConditions()));
    EXPECT_FALSE(NonparametricTests::friedman({{1, kRankTestNaN, 3}, {kRankTestInf, 2, 3}}));
}
