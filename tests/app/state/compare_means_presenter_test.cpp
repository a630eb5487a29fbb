// The compare-means screen's texts and routing worked out without a display, and its numbers on
// two classic data sets against R. Reference values: tests/fixtures/compare_means/reference_r.txt,
// written by tools/compare_means_reference.R (t.test, oneway.test, TukeyHSD, car::Anova type 2,
// emmeans, BayesFactor::ttest.tstat).

#include "app/state/screens/compare_means_presenter.h"
#include "app/state/studio_state.h"
#include "core/compare/group_comparison_engine.h"
#include "core/compare/group_comparison_tests.h"
#include "core/import/spreadsheet_importer.h"

#include "state_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>

using namespace zentra;
using zentra::testing::datasetOf;

namespace {

// A non-finite input for the formatting test, which expects dashes for it and not a number or
// "inf".
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads the R results into a map, skipping blank lines and lines that start with '#'. A key that
// appears twice keeps its last value. If the file cannot be opened the loop does not run and the
// map is empty, so the failure shows up at the first rRef lookup.
std::map<std::string, double> referenceValues() {
    std::map<std::string, double> values;
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/compare_means/reference_r.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The line is cut at the first " = ". For a line "t.d = 0.5", at is 3, so the key is the
        // first three characters and the number starts at position 6.
        const auto at = line.find(" = ");
        values[line.substr(0, at)] = std::stod(line.substr(at + 3));
    }
    return values;
}

// The file is parsed on the first call and the static map serves the later ones. An unknown key
// throws instead of returning a default, so a misspelt key fails the test and is not compared with
// 0.
double rRef(const std::string& key) {
    static const auto values = referenceValues();
    const auto found = values.find(key);
    if (found == values.end()) throw std::out_of_range("no reference value " + key);
    return found->second;
}

ImportedDataset fixture(const std::string& name) {
    return SpreadsheetImporter{}.importData(std::string(ZENTRA_FIXTURES_DIR) + "/compare_means/" + name);
}

// Returns the first block of that kind, or nullptr, which callers assert on before reading. The
// pointer leads into the card's own blocks, so the card has to be a named variable that outlives
// it; a temporary card would leave it dangling.
const CmBlock* findBlock(const CmCard& card, CmBlock::Kind kind) {
    for (const auto& block : card.blocks) {
        if (block.kind == kind) return &block;
    }
    return nullptr;
}

// Each test gets a fresh StudioState, so choices do not leak from one test to the next. Within a
// test they do persist: a tab, confidence level or run flag stays as set until it is changed. The
// state is built without a queued runner, and the tests count on the result being there as soon as
// cmRefreshFit returns.
struct ComparePresenter : ::testing::Test {
    void adopt(const ImportedDataset& data) { state.adoptDataset(data, QStringLiteral("Imported"), StudioScreen::inferential, false); }
    // What the screen draws: it first asks the state for the result of the current choices.
    CmResultModel shown(CmResultModel (*present)(const StudioState&)) {
        // The presenter takes the state as const and so cannot start a computation itself.
        // Presenting before this call would show what was stored for earlier choices.
        state.cmRefreshFit();
        return present(state);
    }
    // Goes through present, which picks the form from cmTest, so that choice must be right before
    // a card is asked for. The tab stays selected afterwards.
    CmCard cardOn(const QString& tab) {
        state.cmResultTab.set(tab);
        const auto model = shown(CompareMeansPresenter::present);
        // A missing card is recorded with EXPECT and replaced by an empty one, because
        // GoogleTest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(model.card.has_value());
        return model.card.value_or(CmCard{});
    }
    StudioState state;
};

// Walks the four categories in a fixed order and joins their tests into one list. The list ties
// the catalogue to the enum: a test added to one but not the other, or put in another place,
// breaks the count or the position check below.
TEST(CompareCatalogue, SeventeenTestsInFourCategoriesWithTheirTexts) {
    std::vector<InferentialTest> all;
    for (auto category : {InferentialCategory::parametric, InferentialCategory::nonparametric, InferentialCategory::categorical,
                          InferentialCategory::regressionScale}) {
        for (auto test : CompareMeansCatalog::tests(category)) {
            EXPECT_EQ(CompareMeansCatalog::category(test), category);
            all.push_back(test);
        }
    }
    ASSERT_EQ(all.size(), 17u);
    // The position in the joined list has to equal the enum's numeric value, so the enumerators
    // must run category by category in the same order as the loop above.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(all[i]), i);  // catalogue order
    EXPECT_EQ(CompareMeansCatalog::category(InferentialTest::spearman), InferentialCategory::nonparametric);
    EXPECT_EQ(CompareMeansCatalog::title(InferentialTest::ancova), QStringLiteral("ANCOVA / Adjusted Group Comparison"));
    EXPECT_EQ(CompareMeansCatalog::lede(InferentialTest::tTest), QStringLiteral("Compare the mean of one outcome across two groups."));
    EXPECT_EQ(CompareMeansCatalog::categoryTitle(InferentialCategory::categorical), QStringLiteral("Categorical / exact"));
    EXPECT_EQ(CompareMeansCatalog::fromName(QStringLiteral("Paired t-test")), InferentialTest::pairedT);
    EXPECT_EQ(CompareMeansCatalog::fromName(QStringLiteral("paired t-test")), std::nullopt);  // exact match only
    // Four of the seventeen catalogued tests are offered. The vectors are compared element by
    // element, so their order counts too.
    EXPECT_EQ(CompareMeansCatalog::offeredTests(),
              (std::vector<InferentialTest>{InferentialTest::tTest, InferentialTest::pairedT, InferentialTest::anova, InferentialTest::ancova}));
}

// Pins the rounding and the cut-offs. cmPText carries its own "=" or "<" for running text, while
// cmPCell leaves out the "=" and adds a star for table cells. The leading zero is dropped below 1
// but stays in 1.000.
TEST(CompareNumberTexts, PValuesStarsAndDashes) {
    EXPECT_EQ(cmPText(0.0004), QStringLiteral("< .001"));
    EXPECT_EQ(cmPText(0.05), QStringLiteral("= .050"));
    EXPECT_EQ(cmPText(1.0), QStringLiteral("= 1.000"));
    EXPECT_EQ(cmPText(std::nan("")), QStringLiteral("--"));
    EXPECT_EQ(cmPCell(0.0004), QStringLiteral("< .001*"));
    EXPECT_EQ(cmPCell(0.049), QStringLiteral(".049*"));
    // The star needs p strictly below .05: .049 gets one and .050 does not.
    EXPECT_EQ(cmPCell(0.05), QStringLiteral(".050"));
    EXPECT_EQ(cmFmt(kInf, 2), QStringLiteral("--"));
    EXPECT_EQ(cmFmt(-1.234, 2), QStringLiteral("-1.23"));
    // Rounding -0.001 to two decimals would leave a negative zero, "-0.00"; the sign has to go
    // once the rounded value is zero.
    EXPECT_EQ(cmFmt(-0.001, 2), QStringLiteral("0.00"));
}

// Meets the t-test's preconditions one at a time and checks which card stands in for the result:
// no usable roles, not yet run, groups not different, too few values. None of the stages checked
// for an item may offer one to the report.
TEST_F(ComparePresenter, TTestGatesInOrder) {
    // A single column can be the outcome but leaves none to form the groups, so the card offers
    // the role pickers.
    adopt(datasetOf({{"score", {"1", "2", "3", "4", "5", "6"}}}));
    auto model = shown(CompareMeansPresenter::tTest);
    ASSERT_TRUE(model.card);
    EXPECT_EQ(model.card->title, QStringLiteral("Status"));
    EXPECT_EQ(model.card->tag, QStringLiteral("Parametric compare"));
    EXPECT_TRUE(model.card->offersRoles);
    EXPECT_FALSE(model.item);

    adopt(fixture("toothgrowth.csv"));
    state.cmOutcome.set(QStringLiteral("len"));
    state.cmGrouping.set(QStringLiteral("supp"));
    state.cmHasRun.set(false);
    EXPECT_EQ(shown(CompareMeansPresenter::tTest).card->title, QStringLiteral("Ready to run"));
    state.cmHasRun.set(true);
    // Two empty labels are equal to each other, so they are caught by the same gate as one group
    // picked twice.
    state.cmGroup1.set({});
    state.cmGroup2.set({});
    EXPECT_EQ(shown(CompareMeansPresenter::tTest).card->title, QStringLiteral("Pick two different groups"));
    state.cmGroup1.set(QStringLiteral("OJ"));
    state.cmGroup2.set(QStringLiteral("vc"));  // no such label: case counts
    model = shown(CompareMeansPresenter::tTest);
    EXPECT_EQ(model.card->title, QStringLiteral("Not enough data"));
    EXPECT_EQ(model.card->blocks[0].line.detail, QStringLiteral("Group 1 has 30 and Group 2 has 0 usable values."));
    EXPECT_TRUE(model.tabs.empty());
    EXPECT_FALSE(model.item);
}

// Checks the same comparison at three levels for both forms of the test: the engine's raw numbers
// against R, the interval helper against R, and the rounded texts on the card and in the report
// item.
TEST_F(ComparePresenter, IndependentTTestOnToothGrowthMatchesR) {
    adopt(fixture("toothgrowth.csv"));
    state.cmOutcome.set(QStringLiteral("len"));
    state.cmGrouping.set(QStringLiteral("supp"));
    state.cmGroup1.set(QStringLiteral("OJ"));
    state.cmGroup2.set(QStringLiteral("VC"));
    state.cmHasRun.set(true);
    // cmOutcomeValues takes only a group label and finds the columns in the state, so the outcome
    // and the grouping must be set before this call.
    const auto a = state.cmOutcomeValues(QStringLiteral("OJ"));
    const auto b = state.cmOutcomeValues(QStringLiteral("VC"));
    for (const std::string form : {"student", "welch"}) {
        SCOPED_TRACE(form);
        const bool student = form == "student";
        state.cmTestType.set(student ? TTestType::student : TTestType::welch);
        const auto result = GroupComparisonTests::independentSamplesTTest(a, b, student);
        ASSERT_TRUE(result);
        EXPECT_NEAR(result->t, rRef("t." + form + ".t"), 1e-9);
        EXPECT_NEAR(result->degreesOfFreedom, rRef("t." + form + ".df"), 1e-9);
        EXPECT_NEAR(result->pValue, rRef("t." + form + ".p"), 1e-9);
        // The key has no form in it: Cohen's d is expected to be the same for Student and Welch,
        // and only t, the degrees of freedom and p have a reference for each.
        EXPECT_NEAR(result->effectSizeD, rRef("t.d"), 1e-9);

        // The previous pass of the loop ends at 90, so the level is put back before this pass
        // reads its card.
        state.cmConfidence.set(95);
        const CmCard card = cardOn(QStringLiteral("result"));
        EXPECT_EQ(card.title, QStringLiteral("len by supp"));
        EXPECT_EQ(card.tag, student ? QStringLiteral("Student t") : QStringLiteral("Welch t"));
        const CmBlock* table = findBlock(card, CmBlock::Kind::table);
        ASSERT_TRUE(table);
        // Student's degrees of freedom are 30 + 30 - 2 = 58 and are shown whole; Welch's are
        // fractional and keep one decimal.
        EXPECT_EQ(table->table.rows[0], (QStringList{"len", "OJ", "30", "20.66", "6.61", "1.92", student ? "58" : "55.3", student ? ".060" : ".061"}));
        // The outcome name, t, df and p belong to the pair of groups, so they stand in the first
        // row and are blank here.
        EXPECT_EQ(table->table.rows[1], (QStringList{"", "VC", "30", "16.96", "8.27", "", "", ""}));
        const CmBlock* bayes = findBlock(card, CmBlock::Kind::bayes);
        ASSERT_TRUE(bayes);
        EXPECT_NEAR(bayes->bf10, rRef("t." + form + ".bf10"), 1e-4);
        EXPECT_EQ(bayes->alternative, QStringLiteral("a group difference"));

        // The interval shown and staged follows the confidence level.
        const double se = result->meanDifference / result->t;
        // The standard error comes from turning t = difference / se round: 3.70 / 1.92 is about
        // 1.93. The level's key completes the reference name, as in "t.student.ci90Lower".
        for (const auto& [level, key] : {std::pair{95.0, std::string("ci")}, std::pair{90.0, std::string("ci90")}}) {
            const auto interval = CompareMeansPresenter::meanDifferenceInterval(result->meanDifference, se, result->degreesOfFreedom, level);
            EXPECT_NEAR(interval.first, rRef("t." + form + "." + key + "Lower"), 1e-9);
            EXPECT_NEAR(interval.second, rRef("t." + form + "." + key + "Upper"), 1e-9);
        }
        state.cmConfidence.set(90);
        const auto item = shown(CompareMeansPresenter::tTest).item;
        ASSERT_TRUE(item);
        // One text serves both forms. With equal group sizes the two standard errors are the same,
        // and the small gap between 58 and 55.3 degrees of freedom vanishes in the rounding: 3.70
        // plus or minus about 3.23 gives 0.47 to 6.93.
        EXPECT_TRUE(item->apaSummary.contains(QStringLiteral("90% CI [0.47, 6.93]")));
    }
}

// Opens the tabs one after another on one computed t-test, then checks the table that goes into
// the report.
TEST_F(ComparePresenter, TTestTabsAndReportItem) {
    adopt(fixture("toothgrowth.csv"));
    state.cmOutcome.set(QStringLiteral("len"));
    state.cmGrouping.set(QStringLiteral("supp"));
    state.cmGroup1.set(QStringLiteral("OJ"));
    state.cmGroup2.set(QStringLiteral("VC"));
    state.cmTestType.set(TTestType::student);
    state.cmHasRun.set(true);

    const CmCard effect = cardOn(QStringLiteral("effect"));
    // The mean difference 3.70 over the pooled standard deviation of about 7.48 (from 6.61 and
    // 8.27 with equal sizes) gives 0.49, which is still labelled small.
    EXPECT_EQ(effect.blocks[0].metrics[0].value, QStringLiteral("0.49"));
    EXPECT_EQ(effect.blocks[0].metrics[0].detail, QStringLiteral("small"));
    const CmCard diag = cardOn(QStringLiteral("diag"));
    EXPECT_EQ(diag.blocks[0].line.title, QStringLiteral("Variance ratio 1.57"));  // 8.266^2 / 6.606^2
    EXPECT_EQ(diag.blocks[1].line.detail, QStringLiteral("OJ: n=30, VC: n=30. Adequate for the central limit theorem."));
    // An unknown tab name falls back to the report summary, so a stale or misspelt name still
    // yields a card.
    const CmCard report = cardOn(QStringLiteral("no such tab"));
    EXPECT_EQ(report.title, QStringLiteral("Report-ready summary"));
    EXPECT_EQ(report.blocks[0].line.title, QStringLiteral("No statistically significant difference"));
    EXPECT_TRUE(report.blocks[0].line.detail.startsWith(
        QStringLiteral("An independent-samples Student t-test compared len between OJ and VC. t(58.0) = 1.92, p = .060, d = 0.49")));

    // The tab is still "no such tab" here: the item for the report is built whichever tab is open.
    const auto item = shown(CompareMeansPresenter::tTest).item;
    ASSERT_TRUE(item && item->table);
    EXPECT_EQ(item->title, QStringLiteral("Comparison of len by supp"));
    // The report table puts both groups in one row, each with its M and SD, and writes df with one
    // decimal, where the card shows a plain 58.
    EXPECT_EQ(item->table->rows[0], (QStringList{"len", "20.66", "6.61", "16.96", "8.27", "1.92", "58.0", ".060", "0.49"}));
    EXPECT_EQ(item->table->groupHeaders->at(1).label, QStringLiteral("OJ (n = 30)"));
    EXPECT_EQ(item->table->note, QStringLiteral("M and SD are the group mean and standard deviation; d is Cohen's d. Student's t-test; p is two-tailed."));
    EXPECT_EQ(item->caution, QStringLiteral("A group difference is association, not causation."));
}

// Checks the paired test against R first, then the inputs that stop it: one column used twice,
// changes without spread, and too few complete pairs.
TEST_F(ComparePresenter, PairedTTestOnSleepMatchesR) {
    adopt(fixture("sleep_wide.csv"));
    state.cmTest.set(InferentialTest::pairedT);
    state.cmPairBefore.set(QStringLiteral("drug1"));
    state.cmPairAfter.set(QStringLiteral("drug2"));
    state.cmHasRun.set(true);
    // Reads the columns named by cmPairBefore and cmPairAfter, so both must be set first. The two
    // lists correspond by position, which the paired test depends on.
    const auto pairs = state.cmPairedValues();
    const auto result = GroupComparisonTests::pairedSamplesTTest(pairs.before, pairs.after);
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->t, rRef("paired.t"), 1e-9);
    EXPECT_NEAR(result->pValue, rRef("paired.p"), 1e-9);
    EXPECT_NEAR(result->effectSizeD, rRef("paired.dz"), 1e-9);
    // The 9 is the degrees of freedom, ten pairs minus one. The standard error is again the mean
    // difference divided by t.
    const auto interval = CompareMeansPresenter::meanDifferenceInterval(result->meanDifference, result->meanDifference / result->t, 9, 95);
    EXPECT_NEAR(interval.first, rRef("paired.ciLower"), 1e-9);
    EXPECT_NEAR(interval.second, rRef("paired.ciUpper"), 1e-9);

    const CmCard card = cardOn(QStringLiteral("result"));
    EXPECT_EQ(card.title, QStringLiteral("drug1 vs drug2"));
    const CmBlock* tiles = findBlock(card, CmBlock::Kind::metrics);
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->metrics[0].value, QStringLiteral("4.06"));
    EXPECT_EQ(tiles->metrics[0].detail, QStringLiteral("df = 9"));
    EXPECT_EQ(tiles->metrics[1].value, QStringLiteral("= .003"));
    // The change is after minus before: 2.33 - 0.75 = 1.58. Swapping the two columns would turn
    // the sign of this value and of t.
    EXPECT_EQ(tiles->metrics[2].value, QStringLiteral("1.58"));
    const CmBlock* bayes = findBlock(card, CmBlock::Kind::bayes);
    ASSERT_TRUE(bayes);
    EXPECT_NEAR(bayes->bf10, rRef("paired.bf10"), 1e-4);

    const auto item = shown(CompareMeansPresenter::paired).item;
    ASSERT_TRUE(item && item->table);
    // dz is the mean change over the standard deviation of the changes, which equals t over the
    // square root of the number of pairs: 4.06 / 3.162 = 1.28.
    EXPECT_EQ(item->table->rows[0], (QStringList{"Score", "0.75", "1.79", "2.33", "2.00", "4.06", "9", ".003**", "1.28"}));
    EXPECT_TRUE(item->table->note->endsWith(QStringLiteral("p is two-tailed. *p < .05. **p < .01.")));
    EXPECT_TRUE(item->apaSummary.contains(QStringLiteral("for 10 cases. The change was statistically significant, t(9) = 4.06, p = .003, dz = 1.28")));

    // The same column twice, then one complete pair only.
    state.cmPairAfter.set(QStringLiteral("drug1"));
    EXPECT_EQ(shown(CompareMeansPresenter::paired).card->title, QStringLiteral("Pick two different fields"));
    // Rows 1, 4 and 5 are complete, as (1, 2), (4, 5) and (3, 4). That is enough pairs to pass the
    // count check, so the case gets as far as the engine.
    adopt(datasetOf({{"pre", {"1", "2", "", "4", "3"}}, {"post", {"2", "", "5", "5", "4"}}, {"other", {"1", "2", "3", "4", "5"}}}));
    state.cmPairBefore.set(QStringLiteral("pre"));
    state.cmPairAfter.set(QStringLiteral("post"));
    state.cmHasRun.set(true);
    // Three complete pairs that all change by 1: the engine has no spread to test, so the tab
    // strip stays with nothing under it and nothing to stage.
    const auto constant = shown(CompareMeansPresenter::paired);
    EXPECT_EQ(constant.tabs.size(), 4u);
    EXPECT_FALSE(constant.card);
    EXPECT_FALSE(constant.item);
    state.cmPairAfter.set(QStringLiteral("other"));
    state.cmPairBefore.set(QStringLiteral("post"));
    state.cmHasRun.set(true);
    // Only row 1 has a number on both sides: row 2 lacks the first value, "x" in row 3 is not a
    // number, and row 4 lacks the second value. A single change has no variance to test with.
    adopt(datasetOf({{"pre", {"1", "", "x", "4"}}, {"post", {"2", "3", "5", ""}}, {"other", {"1", "2", "3", "4"}}}));
    state.cmPairBefore.set(QStringLiteral("pre"));
    state.cmPairAfter.set(QStringLiteral("post"));
    state.cmHasRun.set(true);
    const auto few = shown(CompareMeansPresenter::paired);
    ASSERT_TRUE(few.card);
    EXPECT_EQ(few.card->title, QStringLiteral("Not enough complete pairs"));
    EXPECT_EQ(few.card->blocks[0].line.detail, QStringLiteral("Only 1 cases have both values present."));
}

// Runs the engine directly to compare its raw numbers with R, then has the presenter show the same
// columns and checks the texts made from them.
TEST_F(ComparePresenter, OneWayAnovaWithPostHocOnToothGrowthMatchesR) {
    adopt(fixture("toothgrowth.csv"));
    state.cmTest.set(InferentialTest::anova);
    state.selectedANOVAOutcomeName.set(QStringLiteral("len"));
    state.selectedANOVAGroupName.set(QStringLiteral("dose_group"));
    const auto analysis = GroupComparisonEngine::analyze(state.dataset(), "len", "dose_group", "listwise deletion");
    // The engine returns the classic and the Welch result side by side, whichever one it selects,
    // so both can be compared with R here.
    ASSERT_TRUE(analysis && analysis->classicANOVA && analysis->welchANOVA);
    EXPECT_NEAR(analysis->classicANOVA->f, rRef("anova.F"), 1e-8);
    // The tolerance has to suit the size of p. With 2 and 57 degrees of freedom, F = 67.42 gives p
    // of about 1e-15, so a tolerance of 1e-9 would accept even 0.
    EXPECT_NEAR(analysis->classicANOVA->pValue, rRef("anova.p"), 1e-18);
    EXPECT_NEAR(analysis->welchANOVA->f, rRef("welch.F"), 1e-8);
    EXPECT_NEAR(analysis->welchANOVA->dfDenominator, rRef("welch.df2"), 1e-8);
    EXPECT_NEAR(analysis->welchANOVA->pValue, rRef("welch.p"), 1e-15);
    EXPECT_EQ(analysis->selectedVariant, ANOVAVariant::classicOneWay);  // median Levene p = .53
    ASSERT_EQ(analysis->pairwiseComparisons.size(), 3u);
    // Ours are the earlier group minus the later one; R's rows read later minus earlier.
    const std::array<std::string, 3> keys{"D1_D0.5", "D2_D0.5", "D2_D1"};
    // Turning a difference round changes its sign and also swaps the bounds, so our lower limit is
    // minus R's upper one. For the last pair R's D2 minus D1 is 6.37 with [3.14, 9.59], which
    // becomes -6.37 with [-9.59, -3.14].
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& row = analysis->pairwiseComparisons[i];
        EXPECT_NEAR(row.meanDifference, -rRef("tukey." + keys[i] + ".diff"), 1e-9);
        EXPECT_NEAR(*row.confidenceIntervalLower, -rRef("tukey." + keys[i] + ".upr"), 1e-6);
        EXPECT_NEAR(*row.confidenceIntervalUpper, -rRef("tukey." + keys[i] + ".lwr"), 1e-6);
        EXPECT_NEAR(row.adjustedPValue, rRef("tukey." + keys[i] + ".p"), 1e-6);
    }

    // cmHasRun is not set in this test: the one-way ANOVA shows its result as soon as its columns
    // are chosen.
    const auto model = shown(CompareMeansPresenter::present);
    ASSERT_TRUE(model.card);
    EXPECT_EQ(model.card->tag, QStringLiteral("Classic one-way ANOVA"));
    const CmBlock* tiles = findBlock(*model.card, CmBlock::Kind::metrics);
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->metrics[0].value, QStringLiteral("67.42"));
    // Three groups give 3 - 1 = 2, and 60 values in three groups give 60 - 3 = 57.
    EXPECT_EQ(tiles->metrics[0].detail, QStringLiteral("df 2, 57"));
    EXPECT_EQ(tiles->metrics[1].value, QStringLiteral("< .001"));
    // mid(1) cuts the first character, so the "0.703" from cmFmt is expected on the tile as
    // ".703".
    EXPECT_EQ(tiles->metrics[2].value, cmFmt(rRef("anova.eta2"), 3).mid(1));  // bounded by 1: no leading zero
    // The classic F's default Bayes factor: BayesFactor::oneWayAOV.Fstat (balanced, r scale 0.5).
    const CmBlock* bayes = findBlock(*model.card, CmBlock::Kind::bayes);
    ASSERT_TRUE(bayes);
    // The ratio makes this a relative check. The factor is very large for an effect this strong,
    // and an absolute tolerance of 1e-4 would ask for far more matching digits.
    EXPECT_NEAR(bayes->bf10 / rRef("anova.bf10"), 1.0, 1e-4);
    EXPECT_EQ(bayes->rscale, 0.5);
    EXPECT_EQ(bayes->alternative, QStringLiteral("group differences"));
    ASSERT_EQ(model.extraCards.size(), 1u);
    EXPECT_EQ(model.extraCards[0].tag, QStringLiteral("Tukey HSD"));
    // A pair is written with a minus sign between its groups, the earlier one first.
    EXPECT_EQ(model.extraCards[0].blocks[0].table.rows[2], (QStringList{"D1 \u2212 D2", "-6.37", "[-9.59, -3.14]", "< .001*"}));
    ASSERT_TRUE(model.item && model.item->extraTables);
    EXPECT_EQ(model.item->title, QStringLiteral("One-way comparison of len by dose_group"));
    EXPECT_EQ(model.item->apaSummary, QStringLiteral("Classic one-way ANOVA compared len across the groups of dose_group: F(2, 57) = 67.42, p < .001, eta-squared = .703."));
    const CmBlock* note = findBlock(*model.card, CmBlock::Kind::note);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->note.startsWith(QStringLiteral("The automatic choice is classic, Welch or Kruskal-Wallis ANOVA")));
}

// Five groups met in the order 3, 2, 1, 5, 4 (tests/fixtures/compare/group_order.csv, group
// means 10, 12, 11, 15, 13 by construction) are listed 1 to 5 on the card and in the report, and
// each pair is written earlier minus later in that order. Differences and Tukey intervals from R
// (TukeyHSD, turned round; tools/post_hoc_t_reference.R): 1 − 2 is -2.00 [-4.36, 0.36], 4 − 5 is
// 2.00 [-0.36, 4.36].
TEST_F(ComparePresenter, OneWayGroupsAndPairsInTheDescriptivesOrder) {
    adopt(SpreadsheetImporter{}.importData(std::string(ZENTRA_FIXTURES_DIR) + "/compare/group_order.csv"));
    state.cmTest.set(InferentialTest::anova);
    state.selectedANOVAOutcomeName.set(QStringLiteral("y"));
    state.selectedANOVAGroupName.set(QStringLiteral("g"));
    const auto model = shown(CompareMeansPresenter::present);
    ASSERT_TRUE(model.card);
    const QStringList groups{"1", "2", "3", "4", "5"};
    const CmBlock* table = findBlock(*model.card, CmBlock::Kind::table);
    ASSERT_TRUE(table);
    // The first cell of each row is its group label; the same list is cleared and filled again
    // below for the report's table.
    QStringList listed;
    for (const QStringList& row : table->table.rows) listed << row[0];
    EXPECT_EQ(listed, groups);

    ASSERT_EQ(model.extraCards.size(), 1u);
    EXPECT_EQ(model.extraCards[0].tag, QStringLiteral("Tukey HSD"));
    // A reference into model, so model has to stay alive and unchanged while the rows are read.
    const auto& pairRows = model.extraCards[0].blocks[0].table.rows;
    QStringList pairs;
    for (const QStringList& row : pairRows) pairs << row[0];
    // Five groups give 5 * 4 / 2 = 10 pairs. The first group runs slowest, so "4 − 5" is the last
    // row, index 9.
    EXPECT_EQ(pairs, (QStringList{"1 \u2212 2", "1 \u2212 3", "1 \u2212 4", "1 \u2212 5", "2 \u2212 3", "2 \u2212 4",
                                  "2 \u2212 5", "3 \u2212 4", "3 \u2212 5", "4 \u2212 5"}));
    // Taken by label, the means of groups 1 and 2 are 10 and 12, so the difference is -2.00; 4 and
    // 5 have 15 and 13, giving 2.00. mid(0, 3) leaves the p-value cell out of the comparison.
    EXPECT_EQ(pairRows[0].mid(0, 3), (QStringList{"1 \u2212 2", "-2.00", "[-4.36, 0.36]"}));
    EXPECT_EQ(pairRows[9].mid(0, 3), (QStringList{"4 \u2212 5", "2.00", "[-0.36, 4.36]"}));

    ASSERT_TRUE(model.item && model.item->table && model.item->extraTables);
    listed.clear();
    for (const QStringList& row : model.item->table->rows) listed << row[0];
    EXPECT_EQ(listed, groups);
    // The report builds its own pair table, so the order and the sign are checked there as well as
    // on the card.
    EXPECT_EQ(model.item->extraTables->at(0).rows[0][0], QStringLiteral("1 \u2212 2"));
    EXPECT_EQ(model.item->extraTables->at(0).rows[0][1], QStringLiteral("-2.00"));
}

// Checks the fitted model against R, then the effect tab and the report sentence, and last the
// case where no covariate is left.
TEST_F(ComparePresenter, AncovaOnToothGrowthMatchesR) {
    adopt(fixture("toothgrowth.csv"));
    state.cmTest.set(InferentialTest::ancova);
    state.cmAncovaOutcome.set(QStringLiteral("len"));
    state.cmAncovaGroup.set(QStringLiteral("supp"));
    state.cmAncovaCovariates.set({QStringLiteral("dose"), QStringLiteral("len")});  // the outcome is dropped
    state.cmHasRun.set(false);
    EXPECT_EQ(shown(CompareMeansPresenter::ancova).card->title, QStringLiteral("Ready to run"));
    state.cmHasRun.set(true);
    const auto result = state.cmAncovaResult();
    ASSERT_TRUE(result && result->groupF && result->groupPValue);
    EXPECT_NEAR(*result->groupF, rRef("ancova.F"), 1e-8);
    EXPECT_NEAR(*result->groupPValue, rRef("ancova.p"), 1e-10);
    // The reference file yields doubles, hence the cast. The value is 57: 60 rows less the
    // intercept, one group contrast and one slope.
    EXPECT_EQ(result->groupDFDenominator, static_cast<std::int64_t>(rRef("ancova.dfError")));
    EXPECT_NEAR(*result->partialEtaSquared, rRef("ancova.partialEta2"), 1e-10);
    ASSERT_EQ(result->adjustedMeans.size(), 2u);
    for (const auto& mean : result->adjustedMeans) {
        // The group label completes the key, so the OJ mean is looked up as "ancova.emmeanOJ".
        EXPECT_NEAR(mean.adjustedMean, rRef("ancova.emmean" + mean.group), 1e-9);
    }
    // Two covariates were chosen but one effect is left, which shows that the outcome did not
    // enter the model as its own predictor.
    ASSERT_EQ(result->covariateEffects.size(), 1u);
    EXPECT_NEAR(result->covariateEffects[0].coefficient, rRef("ancova.doseCoef"), 1e-9);

    const CmCard effect = cardOn(QStringLiteral("effect"));
    EXPECT_EQ(effect.blocks[0].metrics[0].value, QStringLiteral("11.45"));
    EXPECT_EQ(effect.blocks[0].metrics[0].detail, QStringLiteral("df 1, 57"));
    // Partial eta-squared follows from F and its degrees of freedom: 11.45 / (11.45 + 57) = .167.
    EXPECT_EQ(effect.blocks[0].metrics[2].detail, QStringLiteral("large"));  // .167
    const auto item = shown(CompareMeansPresenter::ancova).item;
    ASSERT_TRUE(item);
    EXPECT_EQ(item->apaSummary, QStringLiteral("An ANCOVA compared len across supp adjusting for dose. The adjusted group effect was "
                                               "statistically significant, F(1, 57) = 11.45, p = .001, partial eta-squared = .167."));
    EXPECT_TRUE(item->table->note->endsWith(QStringLiteral(" *p < .05.")));

    // Only the outcome as covariate: nothing to fit.
    state.cmAncovaCovariates.set({QStringLiteral("len")});
    EXPECT_EQ(shown(CompareMeansPresenter::ancova).card->title, QStringLiteral("Cannot run ANCOVA"));
    EXPECT_FALSE(shown(CompareMeansPresenter::ancova).item);
}

TEST_F(ComparePresenter, BlockedAncovaOffersNoReportItem) {
    // The covariate is fixed within each group: the model cannot separate the two.
    adopt(datasetOf({{"y", {"1", "2", "3", "4", "5", "6", "7", "8"}},
                     {"g", {"a", "a", "a", "a", "b", "b", "b", "b"}},
                     {"c", {"1", "1", "1", "1", "2", "2", "2", "2"}}}));
    state.cmTest.set(InferentialTest::ancova);
    state.cmAncovaOutcome.set(QStringLiteral("y"));
    state.cmAncovaGroup.set(QStringLiteral("g"));
    // c is 1 throughout group a and 2 throughout b, so the group indicator equals c - 1 and the
    // two effects have no separate estimates. Eight rows would otherwise be enough, so the block
    // comes from this overlap and not from the sample size.
    state.cmAncovaCovariates.set({QStringLiteral("c")});
    state.cmHasRun.set(true);
    const auto model = shown(CompareMeansPresenter::ancova);
    ASSERT_TRUE(model.card);
    EXPECT_EQ(model.card->title, QStringLiteral("Cannot run ANCOVA"));
    EXPECT_FALSE(model.item);
}

// preRun describes the chosen columns before any run, so it is called on the state directly,
// without cmRefreshFit.
TEST_F(ComparePresenter, PreRunCountsEveryRowOfTheOutcome) {
    adopt(datasetOf({{"g", {"a", "b", "a", "b", "c", "a"}}, {"y", {"1", "", "3", "x", "5", "6"}}}));
    state.cmOutcome.set(QStringLiteral("y"));
    state.cmGrouping.set(QStringLiteral("g"));
    // The blank and the "x" both count as missing, leaving 1, 3, 5 and 6 as usable. Group c counts
    // as a category although it has a single row.
    EXPECT_EQ(CompareMeansPresenter::preRun(state), (QStringList{"Outcome: 4 usable, 2 missing", "Groups: 3 categories"}));
    state.cmOutcome.set(QStringLiteral("nothing"));
    // A name that matches no column gives zero for both counts; the six rows are not reported as
    // missing.
    EXPECT_EQ(CompareMeansPresenter::preRun(state).front(), QStringLiteral("Outcome: 0 usable, 0 missing"));
}

TEST_F(ComparePresenter, PairedFormCountsCompletePairs) {
    // Rows 1, 4 and 6 hold a number in both columns; "x" is no number.
    adopt(datasetOf({{"pre", {"1", "2", "", "4", "x", "6"}}, {"post", {"2", "", "3", "5", "7", "8"}}}));
    // One line per choice of columns. An empty name and an unknown one both have to give zero
    // pairs and not an error.
    const struct {
        const char* before;
        const char* after;
        const char* pill;
    } cases[] = {
        {"pre", "post", "3 complete pairs"},
        {"pre", "pre", "4 complete pairs"},  // the same column twice: its rows with a number
        {"post", "", "0 complete pairs"},
        {"pre", "nothing", "0 complete pairs"},
    };
    for (const auto& c : cases) {
        state.cmPairBefore.set(QString::fromUtf8(c.before));
        state.cmPairAfter.set(QString::fromUtf8(c.after));
        const CmPairedSetup setup = CompareMeansPresenter::pairedSetup(state);
        // The pill is compared whole, so its text, icon and tint all have to match; the two column
        // names are printed to tell which case failed.
        EXPECT_EQ(setup.pairs, (CmPill{QString::fromUtf8(c.pill), QStringLiteral("link"), CmPillTint::blue})) << c.before << " " << c.after;
        EXPECT_EQ(setup.note, QStringLiteral("Both columns must be measured on the same cases. Rows missing either value are dropped."));
    }
}

TEST_F(ComparePresenter, AncovaFormCountsCovariatesAndRunsOnlyWithOne) {
    adopt(datasetOf({{"y", {"1", "2", "3", "4"}}, {"g", {"a", "a", "b", "b"}}, {"c", {"1", "3", "2", "4"}}, {"d", {"4", "1", "3", "2"}}}));
    state.cmAncovaOutcome.set(QStringLiteral("y"));
    // The tint and the permission to run change together as soon as one covariate other than the
    // outcome is chosen. The wording is singular for exactly one and plural for 0 and 2.
    const struct {
        QSet<QString> covariates;
        const char* pill;
        CmPillTint tint;
        bool canRun;
    } cases[] = {
        {{}, "0 covariates selected", CmPillTint::orange, false},
        {{"y"}, "0 covariates selected", CmPillTint::orange, false},  // the outcome is never its own covariate
        {{"c"}, "1 covariate selected", CmPillTint::green, true},
        {{"c", "y"}, "1 covariate selected", CmPillTint::green, true},
        {{"c", "d"}, "2 covariates selected", CmPillTint::green, true},
    };
    for (const auto& c : cases) {
        state.cmAncovaCovariates.set(c.covariates);
        const CmAncovaSetup setup = CompareMeansPresenter::ancovaSetup(state);
        EXPECT_EQ(setup.covariates, (CmPill{QString::fromUtf8(c.pill), QStringLiteral("slider.horizontal.3"), c.tint})) << c.pill;
        EXPECT_EQ(setup.canRun, c.canRun) << c.pill;
        EXPECT_EQ(setup.note, QStringLiteral("Adjusted means compare groups while holding the covariate(s) constant."));
    }
}

}  // namespace
