/*
 * Checks MultivariateANOVA::test on small generated data sets. The engine answers in three ways:
 * an empty optional when the input shapes do not fit together, a result marked blocked with one
 * message and no statistics when the data cannot support the test, and a full result that may
 * carry cautions. A test builds its data with manovaData, may damage some labels or values, and
 * passes it on, in most cases through runManova. Messages are compared as whole strings, so a
 * change of wording in the engine has to be repeated here.
 */
#include "core/compare/manova.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
namespace MultivariateANOVA = zentra::MultivariateANOVA;

namespace {

// Outcomes are stored by column: outcomes[j][i] is outcome j of row i, and groups[i] is the label
// of the same row. Each column must therefore be as long as groups, and names must have one entry
// per column.
struct ManovaData {
    std::vector<std::vector<std::optional<double>>> outcomes;
    std::vector<std::string> names;
    std::vector<std::string> groups;
};

// `sizes[g]` rows in group g, p outcomes with group shifts and a fixed wobble.
ManovaData manovaData(const std::vector<int>& sizes, std::size_t p) {
    ManovaData data;
    data.outcomes.assign(p, {});
    for (std::size_t j = 0; j < p; ++j) data.names.push_back("y" + std::to_string(j + 1));
    // The row number runs on across the groups instead of restarting, so the wobble differs from
    // group to group and the groups are not shifted copies of each other.
    int row = 0;
    for (std::size_t g = 0; g < sizes.size(); ++g)
        for (int r = 0; r < sizes[g]; ++r, ++row) {
            data.groups.push_back("g" + std::to_string(g + 1));
            // Group g is shifted by g * (1 + j): the third group (g = 2) lies 2 higher on y1 and 4
            // higher on y2. The different phases and frequencies per outcome keep the columns from
            // being collinear.
            for (std::size_t j = 0; j < p; ++j)
                data.outcomes[j].push_back(static_cast<double>(g) * (1.0 + static_cast<double>(j)) +
                                           std::sin(1.1 * row + 2.3 * static_cast<double>(j)) +
                                           0.4 * std::cos(0.7 * row * static_cast<double>(j + 1)));
        }
    return data;
}

std::optional<zentra::MANOVAResult> runManova(const ManovaData& data) {
    return MultivariateANOVA::test(data.outcomes, data.names, data.groups, "group");
}

// A blocked analysis still returns a result, because the reason travels in its readiness; only the
// four statistics stay empty. The ASSERT lines leave this helper alone, so the calling test
// carries on after a failure here.
void expectBlocked(const std::optional<zentra::MANOVAResult>& result, const std::string& message) {
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    ASSERT_EQ(result->readiness.issues.size(), 1U);
    EXPECT_EQ(result->readiness.issues[0].status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(result->readiness.issues[0].message, message);
    EXPECT_FALSE(result->pillai || result->wilks || result->hotellingLawley || result->roy);
}

}  // namespace

TEST(MANOVA, ShapesThatDoNotFitGiveNothing) {
    ManovaData data = manovaData({5, 5}, 2);
    EXPECT_FALSE(MultivariateANOVA::test({data.outcomes[0]}, {"y1"}, data.groups, "g"));
    EXPECT_FALSE(MultivariateANOVA::test(data.outcomes, {"y1"}, data.groups, "g"));
    // This comes last because the two calls above need columns of full length. Now y2 has 9 rows
    // against 10 labels.
    data.outcomes[1].pop_back();
    EXPECT_FALSE(runManova(data));
}

TEST(MANOVA, TooFewGroupsOrCasesAndSingularErrorsAreBlockedWithoutStatistics) {
    ManovaData blank = manovaData({3, 3}, 2);
    // A label of one space counts as missing, so every row is dropped and no group is left.
    for (auto& label : blank.groups) label = " ";
    expectBlocked(runManova(blank), "A MANOVA needs two or more groups; only 0 group(s) had complete data.");
    EXPECT_EQ(runManova(blank)->numberOfGroups, 0);
    // With no groups the hypothesis degrees of freedom are reported as 0, not as 0 - 1.
    EXPECT_EQ(runManova(blank)->hypothesisDF, 0);

    expectBlocked(runManova(manovaData({2, 2}, 2)),
                  "Too few complete cases (4) for 2 outcomes across 2 groups. The within-groups error matrix cannot be "
                  "inverted; collect more cases or reduce the number of outcomes.");
    // One case more than the blocked 2 + 2 design is enough: for 2 outcomes in 2 groups the limit
    // lies between 4 and 5 cases.
    const auto five = runManova(manovaData({3, 2}, 2));
    ASSERT_TRUE(five.has_value());
    EXPECT_TRUE(five->pillai.has_value());

    ManovaData twins = manovaData({6, 6}, 2);
    // Both outcomes become the same cycle 0, 1, 2, 3. Each has spread within the groups, but every
    // entry of the 2 x 2 error matrix is the same (41/3), so its determinant is 0. The block thus
    // comes from collinearity, not from constant data or too few cases.
    for (std::size_t i = 0; i < twins.groups.size(); ++i) twins.outcomes[1][i] = twins.outcomes[0][i] = double(i % 4);
    expectBlocked(runManova(twins), "The within-groups error matrix is singular (the outcomes are perfectly collinear "
                                    "within groups). Drop a redundant outcome or collect more cases.");
}

TEST(MANOVA, LabelsThatDifferOnlyInSpacingOrCaseAreSeparateGroups) {
    ManovaData data = manovaData({6, 6, 6}, 2);
    for (std::size_t i = 6; i < 12; ++i) data.groups[i] = " g1";
    for (std::size_t i = 12; i < 18; ++i) data.groups[i] = "G1";
    const auto result = runManova(data);
    ASSERT_TRUE(result.has_value());
    // In group order, no longer first appearance ("g1", " g1", "G1"): the space sorts before the
    // letters, and "g1" and "G1", equal without case, keep their order of first appearance.
    EXPECT_EQ(result->groups, (std::vector<std::string>{" g1", "g1", "G1"}));
}

// With two groups the hypothesis has one degree of freedom, so there is a single nonzero
// eigenvalue and all four statistics are functions of it. Their F values must then agree, with p =
// 3 and N - p - 1 = 17 degrees of freedom.
TEST(MANOVA, WithTwoGroupsTheFourTestsAgree) {
    const auto result = runManova(manovaData({9, 12}, 3));
    ASSERT_TRUE(result.has_value());
    for (const auto* test : {&*result->wilks, &*result->hotellingLawley, &*result->roy}) {
        EXPECT_NEAR(test->approxF, result->pillai->approxF, 1e-9 * result->pillai->approxF) << test->name;
        EXPECT_DOUBLE_EQ(test->dfNumerator, 3.0) << test->name;
        EXPECT_DOUBLE_EQ(test->dfDenominator, 21.0 - 3.0 - 1.0) << test->name;
    }
    EXPECT_EQ(result->pillai->name, "Pillai's trace");
    EXPECT_EQ(result->wilks->name, "Wilks' lambda");
    EXPECT_EQ(result->hotellingLawley->name, "Hotelling-Lawley trace");
    EXPECT_EQ(result->roy->name, "Roy's largest root");
}

TEST(MANOVA, ThinGroupsAndLowErrorDegreesOfFreedomAreCautioned) {
    struct Case {
        std::vector<int> sizes;
        std::string first;  // expected first issue, "" for none about group size
    };
    const std::vector<Case> cases{
        {{3, 20}, "The smallest group has 3 case(s) for 3 outcomes. With fewer cases per group than outcomes plus one, "
                  "the within-groups covariance is unstable; treat this as exploratory."},
        {{6, 20}, "The smallest group has only 6 cases. The MANOVA test statistics are unstable with thin cells; "
                  "treat this as exploratory."},
        {{10, 20}, ""},
    };
    // With 3 outcomes, 3 cases fall below the 4 of "outcomes plus one"; 6 cases pass that limit
    // but are still thin; 10 cases draw no remark on size.
    for (const Case& c : cases) {
        const auto result = runManova(manovaData(c.sizes, 3));
        ASSERT_TRUE(result.has_value());
        const bool hasSizeIssue =
            !result->readiness.issues.empty() && result->readiness.issues[0].message.rfind("The smallest group", 0) == 0;
        if (c.first.empty()) EXPECT_FALSE(hasSizeIssue);
        else EXPECT_EQ(result->readiness.issues[0].message, c.first);
    }
    // errorDF = N − g: 22 − 2 = 20 has no low-df caution, 21 − 2 = 19 has it.
    const auto twenty = runManova(manovaData({11, 11}, 2));
    EXPECT_TRUE(twenty->readiness.issues.empty());
    EXPECT_EQ(twenty->readiness.status, AnalysisReadinessStatus::ready);
    const auto nineteen = runManova(manovaData({10, 11}, 2));
    // Exactly one issue also shows that a smallest group of 10 gets no size caution.
    ASSERT_EQ(nineteen->readiness.issues.size(), 1U);
    EXPECT_EQ(nineteen->readiness.issues[0].message,
              "Error degrees of freedom are low (19); the F approximations are imprecise on a small sample.");
}

TEST(MANOVA, RowsWithAMissingOutcomeOrLabelAreDroppedAndCounted) {
    ManovaData data = manovaData({12, 12}, 2);
    // The gaps are in two different rows of the first group, which leaves 10 + 12 = 22 cases. That
    // keeps the smallest group at 10 and the error degrees of freedom at 20, where neither of the
    // other cautions applies.
    data.outcomes[0][0] = std::nullopt;
    data.groups[5] = "n/a";
    const auto result = runManova(data);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->n, 22);
    EXPECT_EQ(result->readiness.issues.back().message,
              "2 row(s) were dropped because an outcome or the group was missing.");
}
