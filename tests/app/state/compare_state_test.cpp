// The compare-means screen's state: default fillers, categories, group and paired values, the
// one-way audit groups, and the ANCOVA and repeated-measures results it hands to the engine.

#include "app/state/studio_state.h"
#include "core/compare/repeated_measures_anova.h"

#include "state_test_support.h"

#include <gtest/gtest.h>

using zentra::ImportedDataset;
using zentra::StudioScreen;
using zentra::StudioState;
using zentra::testing::datasetOf;

namespace {

// Twelve rows: outcome Y, group G (a, b, c) and covariates A, M, Z. Reference values from R 4.x:
//   fit <- lm(Y ~ A + M + Z + G); anova(lm(Y ~ A + M + Z), fit)
//   F = 5.9862939971, p = 0.0372067636; coef A 1.5717192839, M -0.0147638017, Z -0.7064213504
ImportedDataset ancovaStudy() {
    return datasetOf({{"Y", {"10.2", "11.5", "9.8", "12.1", "14.3", "13.8", "15.2", "14.9", "12.0", "11.1", "16.4", "13.3"}},
                      {"G", {"a", "a", "a", "a", "b", "b", "b", "b", "c", "c", "c", "c"}},
                      {"A", {"1.1", "2.3", "0.9", "2.8", "3.1", "2.2", "3.9", "3.5", "1.7", "1.2", "4.4", "2.6"}},
                      {"M", {"5.0", "4.1", "6.2", "5.5", "4.8", "6.6", "5.9", "4.3", "5.1", "6.0", "4.4", "5.7"}},
                      {"Z", {"0.3", "0.8", "0.1", "0.9", "0.5", "0.2", "0.7", "0.6", "0.4", "0.3", "0.9", "0.1"}}});
}

struct CompareState : ::testing::Test {
    void adopt(const ImportedDataset& data) {
        state.adoptDataset(data, QStringLiteral("Imported"), StudioScreen::overview, false);
    }
    StudioState state;
};

TEST_F(CompareState, FillersPickDefaultsAndAreStableOnASecondRun) {
    // The grouping column comes first: with few rows a numeric column can group too.
    adopt(datasetOf({{"Group", {"x", "y", "x", "y", "x", "y", "x", "y", "x", "y", "x", "y"}},
                     {"A", {"1.5", "2.5", "3.5", "4.5", "5.1", "6.2", "7.3", "8.4", "9.5", "1.6", "2.7", "3.8"}},
                     {"B", {"2.5", "3.5", "1.5", "4.5", "5.2", "6.3", "7.4", "8.5", "9.6", "1.7", "2.8", "3.9"}},
                     {"C", {"3.5", "1.5", "2.5", "4.5", "5.3", "6.4", "7.5", "8.6", "9.7", "1.8", "2.9", "3.1"}},
                     {"D", {"4.5", "3.5", "2.5", "1.5", "5.4", "6.5", "7.6", "8.7", "9.8", "1.9", "2.1", "3.2"}}}));
    state.cmOutcome.set({});
    state.cmGrouping.set({});
    const auto seedAll = [this] {
        state.cmSeedDefaults();
        state.cmPairedSeed();
        state.cmAncovaSeed();
    };
    seedAll();
    EXPECT_EQ(state.cmOutcome(), QStringLiteral("D"));
    EXPECT_EQ(state.rmColumns(), (QSet<QString>{"A", "B", "C"}));
    EXPECT_EQ(state.cmPairBefore(), QStringLiteral("A"));
    EXPECT_EQ(state.cmPairAfter(), QStringLiteral("B"));
    EXPECT_EQ(state.cmAncovaOutcome(), QStringLiteral("D"));
    EXPECT_EQ(state.cmAncovaCovariates(), QSet<QString>{"A"});
    EXPECT_EQ(state.cmGrouping(), QStringLiteral("Group"));
    EXPECT_EQ(state.cmAncovaGroup(), QStringLiteral("Group"));
    EXPECT_EQ(state.cmGroup1(), QStringLiteral("x"));  // the first in group order
    EXPECT_EQ(state.cmGroup2(), QStringLiteral("y"));

    const auto before = std::make_tuple(state.cmOutcome(), state.rmColumns(), state.cmPairBefore(), state.cmPairAfter(),
                                        state.cmAncovaOutcome(), state.cmAncovaCovariates(), state.cmGroup1(),
                                        state.cmGroup2());
    seedAll();
    EXPECT_EQ(std::make_tuple(state.cmOutcome(), state.rmColumns(), state.cmPairBefore(), state.cmPairAfter(),
                              state.cmAncovaOutcome(), state.cmAncovaCovariates(), state.cmGroup1(), state.cmGroup2()),
              before);

    // The same variable before and after: the after choice moves to the first other one.
    state.cmPairBefore.set(QStringLiteral("C"));
    state.cmPairAfter.set(QStringLiteral("C"));
    state.cmPairedSeed();
    EXPECT_EQ(state.cmPairAfter(), QStringLiteral("A"));

    // The ANCOVA outcome picked as a covariate is dropped again.
    state.cmAncovaCovariates.set({QStringLiteral("D"), QStringLiteral("B")});
    state.cmAncovaSeed();
    EXPECT_EQ(state.cmAncovaCovariates(), QSet<QString>{"B"});
    EXPECT_EQ(state.cmAncovaCovariateCandidates().size(), 3u);
}

// A numeric column with few levels can be the group factor; the first numeric column being that
// factor, the covariate seeded is the next one that is neither the outcome nor the group.
TEST_F(CompareState, TheAncovaSeedLeavesANumericGroupFactorOutOfTheCovariates) {
    adopt(datasetOf({{"Arm", {"1", "2", "3", "1", "2", "3", "1", "2", "3", "1", "2", "3"}},
                     {"Age", {"31.5", "42.5", "23.5", "54.5", "35.1", "26.2", "47.3", "38.4", "29.5", "41.6", "22.7", "33.8"}},
                     {"Score", {"2.5", "3.5", "1.5", "4.5", "5.2", "6.3", "7.4", "8.5", "9.6", "1.7", "2.8", "3.9"}}}));
    state.cmAncovaSeed();
    EXPECT_EQ(state.cmAncovaOutcome(), QStringLiteral("Score"));
    ASSERT_EQ(state.cmAncovaGroup(), QStringLiteral("Arm"));
    EXPECT_EQ(state.cmAncovaCovariates(), QSet<QString>{"Age"});
}

// Groups are listed as the descriptives list them, numbers by value, and a two-group test starts
// with the first two listed as group 1 and group 2: not the most frequent ("2") nor the first met
// ("3") first.
TEST_F(CompareState, TwoGroupTestsStartWithTheFirstTwoGroupsListed) {
    adopt(datasetOf({{"Score", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
                     {"Arm", {"3", "2", "10", "2", "1", "2", "3", "1", "10"}}}));
    state.cmGrouping.set(QStringLiteral("Arm"));
    state.cmSeedDefaults();
    QStringList listed;
    for (const auto& category : state.cmCategories()) listed << category.value;
    EXPECT_EQ(listed, (QStringList{"1", "2", "3", "10"}));
    EXPECT_EQ(state.cmGroup1(), QStringLiteral("1"));
    EXPECT_EQ(state.cmGroup2(), QStringLiteral("2"));

    state.npGroup.set(QStringLiteral("Arm"));
    state.npG1.set({});
    state.npG2.set({});
    state.npSeed();
    EXPECT_EQ(state.npG1(), QStringLiteral("1"));
    EXPECT_EQ(state.npG2(), QStringLiteral("2"));
}

TEST_F(CompareState, ASingleCategoryFillsBothGroups) {
    adopt(datasetOf({{"Score", {"1.5", "2.5", "3.5"}}, {"Site", {"north", "north", " "}}}));
    state.cmGrouping.set(QStringLiteral("Site"));
    state.cmGroup1.set(QStringLiteral("gone"));
    state.cmSeedDefaults();
    EXPECT_EQ(state.cmGroup1(), QStringLiteral("north"));
    EXPECT_EQ(state.cmGroup2(), QStringLiteral("north"));
    ASSERT_EQ(state.cmCategories().size(), 1u);  // the blank cell is no category
    EXPECT_EQ(state.cmCategories().front().n, 2);
}

TEST_F(CompareState, BothSetupsCountCategoriesFromTheCellsAlike) {
    // Blank spellings (ASCII and Unicode spaces, a line break) are no category however often they
    // come; texts are kept as stored, so " A" is not "A" and a non-ASCII letter is a category.
    adopt(datasetOf({{"G", {" ", "A", "\xC2\xA0", "\xC3\xA9", " ", "A", "\xE3\x80\x80", " A", "\n", "NA", "A", " ", "\xC3\xA9", ""}},
                     {"Y", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"}}}));
    // Listed in the group order of the descriptives, no longer most frequent first (A, é, " A",
    // NA): the leading space sorts first, é after the ASCII letters.
    const std::vector<zentra::CategoryCount> expected{
        {QStringLiteral(" A"), 1}, {QStringLiteral("A"), 3}, {QStringLiteral("NA"), 1}, {QStringLiteral("\u00e9"), 2}};
    EXPECT_EQ(state.npCategories(QStringLiteral("G")), expected);
    state.cmGrouping.set(QStringLiteral("G"));
    EXPECT_EQ(state.cmCategories(), expected);

    EXPECT_TRUE(state.npCategories(QStringLiteral("missing")).empty());
    state.cmGrouping.set(QStringLiteral("missing"));
    EXPECT_TRUE(state.cmCategories().empty());
}

TEST_F(CompareState, GroupAndPairedValuesSkipMissingCells) {
    adopt(datasetOf({{"Pre", {"1", "2", "", "4", "5"}},
                     {"Post", {"2", "", "3", "5", "7"}},
                     {"Arm", {"t", "c", "t", " t", "t"}}}));
    state.cmOutcome.set(QStringLiteral("Pre"));
    state.cmGrouping.set(QStringLiteral("Arm"));
    // Exact cell match: " t" is another label; the missing outcome is left out.
    EXPECT_EQ(state.cmOutcomeValues(QStringLiteral("t")), (std::vector<double>{1, 5}));
    EXPECT_EQ(state.cmOutcomeValues(QStringLiteral(" t")), (std::vector<double>{4}));
    EXPECT_TRUE(state.cmOutcomeValues(QString()).empty());

    state.cmPairBefore.set(QStringLiteral("Pre"));
    state.cmPairAfter.set(QStringLiteral("Post"));
    const auto paired = state.cmPairedValues();
    EXPECT_EQ(paired.before, (std::vector<double>{1, 4, 5}));
    EXPECT_EQ(paired.after, (std::vector<double>{2, 5, 7}));
}

// The audit groups once came in order of first appearance (X, W); they now come in the group
// order the one-way comparison and the descriptives list them in.
TEST_F(CompareState, AuditGroupsComeInTheGroupOrderOfTheComparison) {
    adopt(datasetOf({{"Out", {"1.5", "2.5", "3.5", "4.5", "", "6.5", "7.5", "8.5"}},
                     {"Grp", {"X", "Y", "X", "Z", "X", "\n", "W", "W"}}}));
    state.selectedANOVAOutcomeName.set(QStringLiteral("Out"));
    state.selectedANOVAGroupName.set(QStringLiteral("Grp"));
    const auto groups = state.anovaAuditGroups();
    // X keeps two numbers (its third row has no outcome), W two; Y and Z have one each; a cell of
    // only a line break is blank.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "W");
    EXPECT_EQ(groups[1].name, "X");
    EXPECT_EQ(groups[1].values, (std::vector<double>{1.5, 3.5}));

    state.selectedANOVAGroupName.set({});
    EXPECT_TRUE(state.anovaAuditGroups().empty());
}

TEST_F(CompareState, ChoosingTheAncovaOutcomeDropsItFromTheCovariatesOnly) {
    adopt(ancovaStudy());
    const struct {
        QSet<QString> covariates;
        const char* outcome;
        QSet<QString> left;
    } cases[] = {
        {{"A", "M"}, "M", {"A"}},
        {{"A"}, "A", {}},  // the only covariate: none is put in its place, so Run waits
        {{"A"}, "Z", {"A"}},
    };
    for (const auto& c : cases) {
        state.cmAncovaCovariates.set(c.covariates);
        state.cmChooseAncovaOutcome(QString::fromUtf8(c.outcome));
        EXPECT_EQ(state.cmAncovaOutcome(), QString::fromUtf8(c.outcome));
        EXPECT_EQ(state.cmAncovaCovariates(), c.left) << c.outcome;
    }
}

TEST_F(CompareState, AncovaTakesCovariatesInTextOrder) {
    adopt(ancovaStudy());
    state.cmAncovaOutcome.set(QStringLiteral("Y"));
    state.cmAncovaGroup.set(QStringLiteral("G"));
    state.cmAncovaCovariates.set({QStringLiteral("Z"), QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("Y")});
    const auto result = state.cmAncovaResult();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->groupF.has_value());
    EXPECT_NEAR(*result->groupF, 5.9862939971, 1e-8);
    EXPECT_NEAR(*result->groupPValue, 0.0372067636, 1e-8);
    EXPECT_EQ(result->groupFactorName, "G");
    ASSERT_EQ(result->covariateEffects.size(), 3u);
    const std::vector<std::pair<std::string, double>> expected = {
        {"A", 1.5717192839}, {"M", -0.0147638017}, {"Z", -0.7064213504}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result->covariateEffects[i].name, expected[i].first);
        EXPECT_NEAR(result->covariateEffects[i].coefficient, expected[i].second, 1e-8);
    }

    // Only the outcome as covariate, or no group: no result.
    state.cmAncovaCovariates.set({QStringLiteral("Y")});
    EXPECT_FALSE(state.cmAncovaResult().has_value());
    state.cmAncovaCovariates.set({QStringLiteral("A")});
    state.cmAncovaGroup.set({});
    EXPECT_FALSE(state.cmAncovaResult().has_value());
}

TEST_F(CompareState, RepeatedMeasuresUseNumericConditionsInDataSetOrder) {
    adopt(ancovaStudy());
    state.rmColumns.set({QStringLiteral("A"), QStringLiteral("Gone")});
    EXPECT_FALSE(state.rmResult().has_value());

    state.rmColumns.set({QStringLiteral("Z"), QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("G")});
    const auto result = state.rmResult();
    ASSERT_TRUE(result.has_value());
    const std::vector<std::string> names{"A", "M", "Z"};
    const auto direct = zentra::RepeatedMeasuresANOVA::test(
        {state.dataset().numericValues("A"), state.dataset().numericValues("M"), state.dataset().numericValues("Z")},
        names);
    EXPECT_EQ(result, direct);
}

}  // namespace
