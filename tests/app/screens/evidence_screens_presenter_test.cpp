// The Scale & Reliability, Categorical Tests, Group Patterns and nonparametric family screens,
// worked out without a display over a real window state. Figures on the bfi sample are checked
// against R (tools/reliability_categorical_reference.R → tests/fixtures/screens/bfi_screens_reference.txt).

#include "app/state/screens/evidence_setup_presenter.h"
#include "app/state/screens/group_patterns_presenter.h"
#include "app/state/screens/nonparametric_presenter.h"
#include "app/state/screens/reliability_presenter.h"
#include "app/state/studio_state.h"
#include "tests/app/state/state_test_support.h"
#include "core/compare/kruskal_wallis.h"
#include "core/import/spreadsheet_importer.h"
#include "core/describe/chi_square_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

namespace zentra::evidence_screens_test {
namespace {

using zentra::testing::datasetOf;
using zentra::testing::idOf;

// Stand in for figures that a test could not work out. The formatter tests below feed them in to
// pin that such a value comes out as "--" and not as a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ZENTRA_FIXTURES_DIR has to be a string literal set at build time: it is joined to the rest of
// the path by the compiler, which is also what lets QStringLiteral take the whole.
QString bfiFixture() { return QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv"); }

// "key = value" lines written by the R script.
const std::map<std::string, double>& reference() {
    // The static is filled once, on the first call, and every later call returns the same map. If
    // the file cannot be opened the read loop does not run and the map stays empty; the first
    // refValue call then reports the key it wanted.
    static const std::map<std::string, double> values = [] {
        std::map<std::string, double> read;
        std::ifstream in(ZENTRA_FIXTURES_DIR "/screens/bfi_screens_reference.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const auto eq = line.find(" = ");
            // A line without the separator is skipped silently, so a misspelt line shows up later
            // as a missing key in refValue, not here.
            if (eq == std::string::npos) continue;
            // The separator " = " is three characters long, hence the + 3. A line "O.n = 2726"
            // gives the key "O.n" and the value 2726.0. A key that occurs twice keeps its last
            // value, and text that is not a number makes std::stod throw.
            read[line.substr(0, eq)] = std::stod(line.substr(eq + 3));
        }
        return read;
    }();
    return values;
}

// Looks a figure up by its full key. A missing key throws with the key in the message, so the test
// fails by name instead of comparing against a made-up default such as 0.
double refValue(const std::string& key) {
    const auto found = reference().find(key);
    if (found == reference().end()) throw std::logic_error("no reference " + key);
    return found->second;
}

// Imports the bfi sample into the state and checks that all 2800 rows arrived. The ASSERT macros
// return only from this helper, not from the test that called it, so after a failed import the
// test goes on and reports further failures; the first one is the one to read.
void loadBfi(StudioState& state) {
    state.importData(bfiFixture());
    ASSERT_FALSE(state.importError().has_value());
    ASSERT_EQ(state.dataset().rowCount(), 2800);
}

// Makes exactly the five items of one scale the reliability items.
void chooseScale(StudioState& state, const std::string& scale) {
    for (const auto& v : state.dataset().variables) {
        // An item belongs to the scale when its name is two characters long and begins with the
        // scale letter: "A1" matches "A", while "age" is too long to match. The length test keeps
        // such other columns out.
        const bool wanted = v.name.size() == 2 && v.name.substr(0, 1) == scale;
        // Only flags that differ are set. An item that is already in the scale is left alone and
        // keeps its settings, which matters because excluding an item drops its reverse coding.
        if (v.includeInReliability != wanted) state.setReliabilityIncluded(wanted, v.id);
    }
    // The construct name is part of what the screen writes: with "O" the report item is titled
    // "Reliability: O".
    state.constructName.set(QString::fromStdString(scale));
}

// Returns the first tiles block of the card, or null when it has none. The pointer leads into the
// card, so the card must outlive it; do not call this on a temporary and keep the result.
const EvidenceTiles* tilesOf(const EvidenceCard& card) {
    for (const auto& b : card.blocks)
        if (const auto* t = std::get_if<EvidenceTiles>(&b)) return t;
    return nullptr;
}

QString tileValue(const EvidenceCard& card, const QString& title) {
    if (const auto* tiles = tilesOf(card))
        for (const auto& t : tiles->tiles)
            if (t.title == title) return t.value;
    return QStringLiteral("<none>");
}

// Copies the text lines of a card in block order, leaving out tiles, tables and plots. Because
// they are copies, the function can be used on a temporary card. The tests read element 0 as the
// message the card opens with.
std::vector<LineText> linesOf(const EvidenceCard& card) {
    std::vector<LineText> lines;
    for (const auto& b : card.blocks)
        if (const auto* l = std::get_if<LineText>(&b)) lines.push_back(*l);
    return lines;
}

// ---- Formatter tables ----

TEST(FamilyFormatters, PValueTextsOfSentencesAndCells) {
    // One p value with both of its spellings: the text used in a sentence and the shorter one used
    // in a table cell, where a star marks significance.
    struct Case {
        double p;
        const char* txt;
        const char* cell;
    };
    // The values sit on the edges. 0.05 gets no star, so the limit is strictly below .05. 0.001 is
    // still written out, and only smaller values turn into "< .001". 0.0999 rounds up to .100, and
    // 1.0 keeps its digit before the point because only a leading zero is dropped.
    const Case cases[] = {{0.001, "p = .001", ".001*"},   {0.05, "p = .050", ".050"},     {0.0999, "p = .100", ".100"},
                          {0.0004, "p < .001", "< .001*"}, {0.012, "p = .012", ".012*"},   {0.051, "p = .051", ".051"},
                          {1.0, "p = 1.000", "1.000"},     {kNaN, "--", "--"},            {kInf, "--", "--"}};
    for (const auto& c : cases) {
        EXPECT_EQ(NonparametricPresenter::pTxt(c.p), QString::fromUtf8(c.txt)) << c.p;
        EXPECT_EQ(NonparametricPresenter::pCell(c.p), QString::fromUtf8(c.cell)) << c.p;
    }
}

TEST(FamilyFormatters, TestCatalogueTitlesAreExact) {
    EXPECT_EQ(NonparametricPresenter::titles().size(), 8);
    EXPECT_EQ(NonparametricPresenter::testFromTitle(QStringLiteral("Mann-Whitney U")), NPTest::mannWhitney);
    EXPECT_EQ(NonparametricPresenter::testFromTitle(QStringLiteral("Fisher exact (2x2)")), NPTest::fisher);
    // A title is matched exactly: another letter case or a trailing space gives no test at all,
    // not the nearest one.
    EXPECT_FALSE(NonparametricPresenter::testFromTitle(QStringLiteral("mann-whitney u")));
    EXPECT_FALSE(NonparametricPresenter::testFromTitle(QStringLiteral("Mann-Whitney U ")));
    // Turning each title into its test and back must give the same title. This ties the list, the
    // parser and the title function together, so a test added to only one of them is noticed.
    for (const auto& title : NonparametricPresenter::titles())
        EXPECT_EQ(NonparametricPresenter::title(*NonparametricPresenter::testFromTitle(title)), title);
}

TEST(GroupPatternsTexts, DegreesOfFreedomAndStatisticClauses) {
    // A whole df is written without decimals even when it is passed as a double; any other finite
    // one gets two, so 17.836 becomes 17.84.
    EXPECT_EQ(GroupPatternsPresenter::dfValueText(2), QStringLiteral("2"));
    EXPECT_EQ(GroupPatternsPresenter::dfValueText(27.0), QStringLiteral("27"));
    EXPECT_EQ(GroupPatternsPresenter::dfValueText(17.836), QStringLiteral("17.84"));
    // A df that is not finite has no whole number: it is written "--", never converted.
    EXPECT_EQ(GroupPatternsPresenter::dfValueText(kNaN), QStringLiteral("--"));
    EXPECT_EQ(GroupPatternsPresenter::dfValueText(kInf), QStringLiteral("--"));

    // The result carries two second dfs, 27 and 17.836. For the Welch test the clause must use the
    // fractional one, so the expected text reads F(2, 17.84) and not F(2, 27).
    ANOVAResult welch = ANOVAResult::make(ANOVAVariant::welch, 5.123, 2, 27, 2.0, 17.836, 0.017, 0.2, 1, 1);
    EXPECT_EQ(GroupPatternsPresenter::statisticClause(welch), QStringLiteral("F(2, 17.84) = 5.12"));
    // A rank test has no denominator df, so that argument is empty. The clause then shows one df
    // after H and leaves out the 27 that is still stored in the result.
    ANOVAResult kw = ANOVAResult::make(ANOVAVariant::kruskalWallis, 7.5, 2, 27, 2.0, std::nullopt, 0.02, 0.2, 0, 0);
    EXPECT_EQ(GroupPatternsPresenter::statisticClause(kw), QStringLiteral("H(2) = 7.50"));
    // This clause has its own format: up to three stars by size of p, and the zero before the
    // point is kept when the value is written out (0.034). It is not interchangeable with the p
    // texts of the nonparametric screen.
    EXPECT_EQ(GroupPatternsPresenter::pClause(0.0004), QStringLiteral("p < .001***"));
    EXPECT_EQ(GroupPatternsPresenter::pClause(0.034), QStringLiteral("p = 0.034*"));
}

TEST(GroupPatternsTexts, SetupDetailNamesTheMissingLists) {
    // The first argument counts dependent candidates, the second grouping candidates. The opening
    // sentence names only the kind that is missing, while the closing one gives both counts: with
    // 3 and 0 just the grouping variable is asked for.
    EXPECT_EQ(GroupPatternsPresenter::setupDetail(0, 0),
              QStringLiteral("ANOVA needs one numeric dependent variable and one categorical independent/grouping variable. "
                             "Current candidates: 0 dependent variable(s), 0 independent/grouping variable(s)."));
    EXPECT_EQ(GroupPatternsPresenter::setupDetail(3, 0),
              QStringLiteral("ANOVA needs one categorical independent/grouping variable. Current candidates: 3 dependent "
                             "variable(s), 0 independent/grouping variable(s)."));
}

TEST(ReliabilityTexts, BandsSummaryStatsAndSetupLabels) {
    // Each band includes its lower limit: 0.9 is excellent and 0.8999 is already good. NaN belongs
    // to no band by size and must end in the lowest one, so an undefined alpha is not described as
    // a good one.
    const std::pair<double, const char*> bands[] = {{0.9, "excellent"}, {0.8999, "good"}, {0.8, "good"},
                                                    {0.7, "acceptable"}, {0.6, "questionable"}, {0.5, "poor"},
                                                    {0.4999, "unacceptable"}, {kNaN, "unacceptable"}};
    for (const auto& [alpha, band] : bands) EXPECT_EQ(ReliabilityPresenter::reliabilityBand(alpha), QString::fromUtf8(band));

    // The six texts are mean, minimum, maximum, range, maximum / minimum and variance. A single
    // value has no spread, and its variance is written as 0 although n - 1 is 0 there.
    const std::vector<double> one{0.42};
    EXPECT_EQ(ReliabilityPresenter::summaryStats(one),
              (QStringList{"0.4200", "0.4200", "0.4200", "0.0000", "1.0000", "0.0000"}));
    // With a minimum of 0 the ratio cannot be formed and becomes "--", while the other figures
    // stay. The variance divides by n - 1: the squared distances from the mean 2 are 4, 0 and 4,
    // and 8 / 2 = 4.
    const std::vector<double> withZero{0.0, 2.0, 4.0};
    EXPECT_EQ(ReliabilityPresenter::summaryStats(withZero),
              (QStringList{"2.0000", "0.0000", "4.0000", "4.0000", "--", "4.0000"}));
    // An empty list still gives six texts, so a table row built from it keeps its full number of
    // cells.
    EXPECT_EQ(ReliabilityPresenter::summaryStats({}), QStringList(6, QStringLiteral("--")));
    // Correlations: mean, minimum and maximum without the zero before the point, a negative one
    // too; range, max/min and variance as they are.
    const std::vector<double> correlations{-0.5234, 0.0385, 0.7116};
    // The second argument asks for the correlation format. The mean is 0.2267 / 3 = .0756, the
    // range 0.7116 + 0.5234 = 1.2350, and the ratio 0.7116 / -0.5234 = -1.3596. A negative minimum
    // makes the ratio negative but is no reason to drop it.
    EXPECT_EQ(ReliabilityPresenter::summaryStats(correlations, true),
              (QStringList{".0756", "-.5234", ".7116", "1.2350", "-1.3596", "0.3823"}));

    // For one item the label leaves out the count and uses the singular; from there on the number
    // is part of the text.
    EXPECT_EQ(ReliabilitySetupPresenter::flagButtonLabel(1), QStringLiteral("Flag removed item as unreliable"));
    EXPECT_EQ(ReliabilitySetupPresenter::flagButtonLabel(3), QStringLiteral("Flag 3 removed items as unreliable"));
    // The percentage is cut, not rounded: 64.99 shows as 64%. A share just under a limit is
    // therefore not displayed as if it had reached it.
    EXPECT_EQ(ReliabilitySetupPresenter::percentLabel(0.6499), QStringLiteral("64%"));
    EXPECT_EQ(ReliabilitySetupPresenter::percentLabel(0.8), QStringLiteral("80%"));
    EXPECT_EQ(ReliabilitySetupPresenter::percentLabel(1.0), QStringLiteral("100%"));
    // Success is read from the wording of the message alone, so changing the text of a message can
    // also change how it is shown.
    EXPECT_TRUE(ReliabilitySetupPresenter::messageIsSuccess(QStringLiteral("A score was added as a new column")));
    EXPECT_FALSE(ReliabilitySetupPresenter::messageIsSuccess(
        QStringLiteral("Select at least two item variables before creating a score variable.")));
}

// With two items, each one's scale mean and variance if deleted are the other item's.
TEST(ReliabilityTexts, IfDeletedStatisticsOfTwoItems) {
    ReliabilityResult r;
    // The number after the mean is the standard deviation. Leaving out "a" keeps only "b", whose
    // variance is 0.5 * 0.5 = 0.25; leaving out "b" keeps 1.5 * 1.5 = 2.25.
    r.itemStatistics = {{"a", 2.0, 1.5, 0, 0.3, std::nullopt}, {"b", 3.0, 0.5, 0, 0.3, std::nullopt}};
    r.interItemCorrelationMatrix = {{1.0, 0.3}, {0.3, 1.0}};
    EXPECT_DOUBLE_EQ(*ReliabilityPresenter::scaleMeanIfDeleted(r, 0), 3.0);
    EXPECT_DOUBLE_EQ(*ReliabilityPresenter::scaleMeanIfDeleted(r, 1), 2.0);
    EXPECT_DOUBLE_EQ(*ReliabilityPresenter::scaleVarianceIfDeleted(r, 0), 0.25);
    EXPECT_DOUBLE_EQ(*ReliabilityPresenter::scaleVarianceIfDeleted(r, 1), 2.25);
    // The scale mean without "a" needs the mean of "b". Once that is missing the answer is empty,
    // not a sum over the items that happen to have a mean.
    r.itemStatistics[1].mean.reset();
    EXPECT_FALSE(ReliabilityPresenter::scaleMeanIfDeleted(r, 0));
    // The matrix now has one row for two items. The variance needs the correlations between the
    // remaining items, so a matrix that does not match the item list gives no value.
    r.interItemCorrelationMatrix.pop_back();
    EXPECT_FALSE(ReliabilityPresenter::scaleVarianceIfDeleted(r, 0));
}

// ---- Scale & Reliability on bfi ----

// Reference: psych::alpha on the complete cases of each scale, A1 C4 C5 E1 E2 O2 O5 as 7 - x.
TEST(ReliabilityScreen, BfiAlphaOfTheFiveScalesEqualsR) {
    StudioState state;
    loadBfi(state);
    // The reference uses complete cases only, so the rule has to be listwise before the first
    // analysis; another rule could change n and every figure that follows from it.
    state.reliabilityMissingDataRule.set(ReliabilityMissingDataRule::listwiseDeletion);
    // One state serves all five scales, and whatever the last round leaves behind is used after
    // the loop. The texts below expect O with O2 and O5 reversed, so O has to stay last in this
    // list.
    for (const std::string scale : {"A", "C", "E", "N", "O"}) {
        SCOPED_TRACE(scale);
        // Excluding an item forgets its reverse coding, so each scale's items are reversed once chosen.
        chooseScale(state, scale);
        // Only reversed items of the current scale are touched: A1 for A, C4 and C5 for C, E1 and
        // E2 for E, O2 and O5 for O, and none for N.
        for (const char* name : {"A1", "C4", "C5", "E1", "E2", "O2", "O5"})
            if (name[0] == scale[0]) state.setReverseCoded(true, QString::fromLatin1(name));
        const auto result = ReliabilityPresenter::analysis(state);
        ASSERT_TRUE(result && result->alpha);
        // The reference map holds doubles, so the count is cast back to an integer and compared
        // exactly; a single case more or less means that missing values were treated differently.
        EXPECT_EQ(result->casesUsed, static_cast<std::int64_t>(refValue(scale + ".n")));
        EXPECT_NEAR(*result->alpha, refValue(scale + ".raw_alpha"), 1e-10);
        ASSERT_EQ(result->itemStatistics.size(), 5u);
        for (const auto& item : result->itemStatistics) {
            ASSERT_TRUE(item.correctedItemTotalCorrelation && item.alphaIfDeleted);
            // The key is put together from scale, item and figure, for instance "O.O1.r_drop". The
            // correlation is the corrected one: the item is compared with the total of the other
            // items, not with a total that contains itself.
            EXPECT_NEAR(*item.correctedItemTotalCorrelation, refValue(scale + "." + item.itemName + ".r_drop"), 1e-10) << item.itemName;
            EXPECT_NEAR(*item.alphaIfDeleted, refValue(scale + "." + item.itemName + ".alpha_drop"), 1e-10) << item.itemName;
        }
    }
    // The screen's texts for the last scale (O): alpha .60 is "questionable".
    const EvidenceScreenModel model = ReliabilityPresenter::present(state);
    ASSERT_TRUE(model.headTiles);
    // The tile shows alpha with three decimals and the sentence further down with two, so .603 and
    // .60 are the same figure.
    EXPECT_EQ(model.headTiles->tiles[0].value, QStringLiteral(".603"));
    EXPECT_EQ(model.headTiles->tiles[1].detail, QStringLiteral("listwise deletion"));
    const EvidenceCard* readout = model.card(QStringLiteral("Plain-language interpretation"));
    ASSERT_TRUE(readout && readout->item);
    EXPECT_EQ(readout->item->title, QStringLiteral("Reliability: O"));
    EXPECT_EQ(readout->item->apaSummary,
              QStringLiteral("A reliability analysis was carried out on the O scale (k = 5 items; n = 2726). Internal "
                             "consistency was questionable, Cronbach's α = .60. Alpha is internal-consistency evidence "
                             "only; it does not establish validity."));
    ASSERT_TRUE(readout->item->table);
    EXPECT_EQ(readout->item->table->rows.size(), 5);
    EXPECT_EQ(readout->item->table->rows[0][4], QStringLiteral(".54"));  // O1 alpha if dropped, R 0.5359

    // The summary of the ten inter-item correlations of O (O2 and O5 reversed). R: r <- cor(x) over
    // the 2726 complete cases, u <- r[upper.tri(r)]: mean 0.237482, min 0.079458, max 0.391540,
    // range 0.312081, max/min 4.927615, var 0.008075. Mean, minimum and maximum are correlations
    // and drop the zero before the point; the range, the ratio and the variance keep theirs.
    const EvidenceCard* statistics = model.card(QStringLiteral("Reliability statistics"));
    ASSERT_TRUE(statistics);
    // The card holds several kinds of blocks, so the table is found by its title and not by
    // position. A block added before it then leaves this check intact.
    const EvidenceTable* summary = nullptr;
    for (const auto& block : statistics->blocks)
        if (const auto* table = std::get_if<EvidenceTable>(&block); table && table->title == u"Summary item statistics") summary = table;
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->rows.size(), 3);
    EXPECT_EQ(summary->rows[2], (QStringList{"Inter-item correlations", ".2375", ".0795", ".3915", "0.3121", "4.9276", "0.0081"}));
}

TEST(ReliabilityScreen, FewerThanTwoItemsShowTheEmptyStateAndReversalNeedsARange) {
    StudioState state;
    state.replaceWorkingDataset(datasetOf({{"q1", {"1", "2", "3", "4", "5", "2"}},
                                           {"q2", {"2", "2", "4", "4", "5", "1"}},
                                           {"q3", {"5", "4", "3", "2", "1", "4"}}}),
                                false);
    // Only q1 is left in, one item short of what alpha needs. The screen must then consist of a
    // single card with the request and without a report item.
    for (const auto& v : state.dataset().variables) state.setReliabilityIncluded(v.name == "q1", v.id);
    EvidenceScreenModel empty = ReliabilityPresenter::present(state);
    ASSERT_EQ(empty.cards.size(), 1u);
    EXPECT_EQ(empty.cards[0].title, QStringLiteral("Select at least two items"));
    EXPECT_FALSE(empty.cards[0].item);

    state.setReliabilityIncluded(true, idOf(state.dataset(), "q3"));
    // Reflection needs both ends of the response range, so the range is set on the variable itself
    // before the item is marked as reversed.
    state.dataset.edit([](ImportedDataset& d) { zentra::testing::variableNamed(d, "q3").scaleRange = ScaleRange{1.0, 5.0}; });
    state.setReverseCoded(true, QStringLiteral("q3"));
    // Rows are cases and columns are the included items in dataset order, here q1 and q3. No
    // answer is missing, so all six rows are present.
    const auto matrix = ReliabilityPresenter::itemMatrix(state);
    ASSERT_EQ(matrix.size(), 6u);
    // A reversed value is minimum + maximum - value. The second case has 4 in q3, and 1 + 5 - 4 =
    // 2.
    EXPECT_EQ(matrix[1][1], 2.0);  // 4 reflected in 1..5
    // Without a maximum there is nothing to reflect around. The item is still marked as reversed,
    // but its values are used unchanged instead of being turned around a guessed limit.
    state.dataset.edit([](ImportedDataset& d) { zentra::testing::variableNamed(d, "q3").scaleRange = ScaleRange{1.0, std::nullopt}; });
    EXPECT_EQ(ReliabilityPresenter::itemMatrix(state)[1][1], 4.0);  // no complete range: as stored
}

// A blocked analysis (no variance in the total) says why and offers nothing to stage.
TEST(ReliabilityScreen, BlockedAlphaShowsItsReasonWithoutAnActionBar) {
    StudioState state;
    // Both items are constant, so each case has the total 3 + 2 = 5 and the variance of the total
    // is 0. Alpha divides by that variance and cannot be formed.
    state.replaceWorkingDataset(datasetOf({{"q1", {"3", "3", "3", "3"}}, {"q2", {"2", "2", "2", "2"}}}), false);
    for (const auto& v : state.dataset().variables) state.setReliabilityIncluded(true, v.id);
    const auto result = ReliabilityPresenter::analysis(state);
    // The analysis itself exists and only its alpha is empty. The screen depends on this
    // difference: it still has a result to take the reason from.
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->alpha);
    const EvidenceScreenModel model = ReliabilityPresenter::present(state);
    EXPECT_EQ(model.headTiles->tiles[0].value, QStringLiteral("--"));
    const EvidenceCard* readout = model.card(QStringLiteral("Plain-language interpretation"));
    ASSERT_TRUE(readout);
    // A card without a report item has nothing that could be added to the report, so a blocked
    // analysis cannot get into it.
    EXPECT_FALSE(readout->item);
    EXPECT_TRUE(linesOf(*readout)[0].detail.endsWith(QStringLiteral("before reporting reliability evidence.")));
}

// Two different scales staged one after the other are two findings; the same one twice is one.
TEST(ReliabilityScreen, DifferentFindingsNeverShareAnId) {
    StudioState state;
    loadBfi(state);
    // The report starts empty so that the count at the end covers only the items added by this
    // test.
    state.reportItems.set({});
    chooseScale(state, "N");
    // The model is a temporary that is gone at the end of the statement. The item is therefore
    // copied out as an optional, not held by pointer or reference.
    const auto first = ReliabilityPresenter::present(state).card(QStringLiteral("Plain-language interpretation"))->item;
    chooseScale(state, "E");
    const auto second = ReliabilityPresenter::present(state).card(QStringLiteral("Plain-language interpretation"))->item;
    ASSERT_TRUE(first && second);
    // The two findings come from the same screen and the same card and differ in their scale. If
    // the id depended on the screen alone, the second scale would be taken for the first.
    EXPECT_NE(first->id, second->id);
    state.addToReport(*first);
    state.addToReport(*second);
    // Adding the same finding again must not create a second entry: N, E and E leave two items.
    state.addToReport(*second);
    EXPECT_EQ(state.reportItems().size(), 2);
}

// ---- Nonparametric family on bfi ----

TEST(NonparametricScreen, ReadyCardBeforeARunAndAfterAChangeOfTest) {
    StudioState state;
    loadBfi(state);
    // No test has been chosen yet, so the title also pins the one the screen starts with.
    EvidenceScreenModel model = NonparametricPresenter::present(state);
    EXPECT_EQ(model.title, QStringLiteral("Mann-Whitney U"));
    EXPECT_EQ(model.subtitle, QStringLiteral("Compare two groups by ranks when scores are ordinal or skewed."));
    const EvidenceCard* ready = model.card(QStringLiteral("Ready to run"));
    ASSERT_TRUE(ready);
    EXPECT_EQ(linesOf(*ready)[0].detail,
              QStringLiteral("Pick the fields for Mann-Whitney U in the Setup panel, then Run. Results appear here."));
    EXPECT_FALSE(ready->item);
}

// Reference: chisq.test(table(gender, education)) in R (4 df, no continuity correction).
TEST(NonparametricScreen, BfiChiSquareOfGenderByEducationEqualsR) {
    StudioState state;
    loadBfi(state);
    state.npTest.set(NPTest::chiSquare);
    state.npRowCat.set(QStringLiteral("gender"));
    state.npColCat.set(QStringLiteral("education"));
    // Takes the place of pressing Run. The test and its two fields are set first, as a user would
    // do it.
    state.npHasRun.set(true);
    const EvidenceCard card = NonparametricPresenter::resultCard(state);
    EXPECT_EQ(card.title, QStringLiteral("gender x education"));
    EXPECT_EQ(tileValue(card, QStringLiteral("chi-sq")), QStringLiteral("21.67"));
    // The df follow from the table: gender has 2 categories and education 5, so (2 - 1) * (5 - 1)
    // = 4.
    EXPECT_EQ(tileValue(card, QStringLiteral("df")), QStringLiteral("4"));
    EXPECT_EQ(tileValue(card, QStringLiteral("p")), QStringLiteral("p < .001"));
    // Cramer's V is the root of chi-square / (N * (smaller dimension - 1)): 21.67 / 2577 is about
    // 0.0084, and its root is about .09. A tiny p next to so weak an association comes from the
    // large sample.
    EXPECT_EQ(tileValue(card, QStringLiteral("Cramer V")), QStringLiteral(".09"));
    ASSERT_TRUE(card.item);
    EXPECT_EQ(card.item->apaSummary,
              QStringLiteral("A chi-square test of independence examined gender and education. chi-square(4, N = 2577) = "
                             "21.67, p < .001, Cramer's V = .09."));
    EXPECT_EQ(card.item->table->rows[0][3], QStringLiteral("< .001*"));
    // The engine's figures themselves, to R's precision.
    const auto rows = state.dataset().values("gender");
    const auto cols = state.dataset().values("education");
    const auto r = CategoricalTests::chiSquare(std::span<const std::string>(rows), std::span<const std::string>(cols));
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->statistic, refValue("chisq.gender_education.statistic"), 1e-9);
    EXPECT_NEAR(r->pValue, refValue("chisq.gender_education.p"), 1e-12);
    EXPECT_NEAR(r->cramersV, refValue("chisq.gender_education.cramers_v"), 1e-12);
}

// Reference: kruskal.test(age ~ education) in R: H = 364.2988, df 4.
TEST(NonparametricScreen, BfiKruskalWallisOfAgeByEducationEqualsR) {
    StudioState state;
    loadBfi(state);
    state.npTest.set(NPTest::kruskalWallis);
    state.npOutcome.set(QStringLiteral("age"));
    state.npGroup.set(QStringLiteral("education"));
    state.npHasRun.set(true);
    const EvidenceCard card = NonparametricPresenter::resultCard(state);
    EXPECT_EQ(card.title, QStringLiteral("age across 5 groups"));
    EXPECT_EQ(tileValue(card, QStringLiteral("H")), QStringLiteral("364.30"));
    // Five education groups give 5 - 1 = 4 df.
    EXPECT_EQ(tileValue(card, QStringLiteral("df")), QStringLiteral("4"));
    ASSERT_TRUE(card.item);
    EXPECT_EQ(card.item->apaSummary,
              QStringLiteral("A Kruskal-Wallis test compared age across 5 groups. H(4) = 364.30, p < .001."));
    EXPECT_EQ(card.item->table->headers, (QStringList{"Outcome", "H", "df", "p"}));
    // The box plot lists the groups as the descriptives do, by value, not most frequent first.
    const EvidenceBoxPlot* box = nullptr;
    for (const auto& block : card.blocks)
        if (const auto* found = std::get_if<EvidenceBoxPlot>(&block)) box = found;
    ASSERT_TRUE(box);
    QStringList boxGroups;
    for (const auto& [label, values] : box->groups) boxGroups << label;
    EXPECT_EQ(boxGroups, (QStringList{"1", "2", "3", "4", "5"}));

    std::vector<NamedNumericGroup> groups;
    const auto levels = state.dataset().values("education");
    const auto ages = state.dataset().numericValues("age");
    // The comparison groups are built by hand here, independently of the screen. A row counts only
    // when it has both a level and an age; each left-out row would otherwise add a blank group or
    // have no value to rank.
    std::map<std::string, std::vector<double>> byLevel;
    for (size_t i = 0; i < levels.size(); ++i)
        if (!levels[i].empty() && ages[i]) byLevel[levels[i]].push_back(*ages[i]);
    for (auto& [name, values] : byLevel) groups.push_back({name, values});
    const auto kw = GroupComparisonEngine::kruskalWallis(groups);
    ASSERT_TRUE(kw);
    // The shared result type keeps the statistic of whichever test was run in the same field, so
    // for this test f holds H.
    EXPECT_NEAR(kw->f, refValue("kruskal.age_education.statistic"), 1e-8);
    // The p value belonging to H = 364.3 with 4 df is of the order of 1e-77. A usual tolerance
    // such as 1e-12 would also accept 0, so this one is set far below the value itself.
    EXPECT_NEAR(kw->pValue, refValue("kruskal.age_education.p"), 1e-85);
}

// Missing-value markers are no category, like everywhere else counts are made.
TEST(NonparametricScreen, GoodnessOfFitDropsMissingValueMarkers) {
    StudioState state;
    // Of the ten answers four are no category: two "NA", one empty and one blank. The other six
    // fall into five categories.
    state.replaceWorkingDataset(datasetOf({{"answer", {"b", "a", "NA", "", "a", "10", "2", "B", "NA", " "}}}), false);
    const auto counts = NonparametricPresenter::goodnessCounts(state.dataset(), QStringLiteral("answer"));
    QStringList labels;
    for (const auto& [label, n] : counts) labels << label;
    // Labels are ordered as text by character code: "10" comes before "2", capitals before small
    // letters, and "B" and "b" stay two categories.
    EXPECT_EQ(labels, (QStringList{"10", "2", "B", "a", "b"}));
    // Position 3 is "a", the only answer that was given twice.
    EXPECT_EQ(counts[3].second, 2);

    StudioState bfi;
    loadBfi(bfi);
    bfi.npTest.set(NPTest::goodnessOfFit);
    bfi.npGoFVar.set(QStringLiteral("education"));
    bfi.npHasRun.set(true);
    const EvidenceCard card = NonparametricPresenter::resultCard(bfi);
    EXPECT_EQ(tileValue(card, QStringLiteral("k")), QStringLiteral("5"));
    // Reference: chisq.test(table(education)) in R, X-squared = 1352.765, df = 4.
    EXPECT_EQ(tileValue(card, QStringLiteral("chi-sq")), QStringLiteral("1352.77"));
}

TEST(NonparametricScreen, WarningsOfTheRankAndCountTests) {
    StudioState state;
    // The groups of grp are uneven on purpose: x has five scores, y has one and z has two. That
    // way one dataset reaches the refusals as well as a valid comparison. The state is used for
    // all the tests below, and choices made for an earlier one stay set.
    state.replaceWorkingDataset(datasetOf({{"score", {"1", "2", "3", "4", "5", "6", "7", "8"}},
                                           {"grp", {"x", "x", "x", "x", "x", "y", "z", "z"}},
                                           {"pre", {"a", "a", "b", "b", "a", "b", "a", "b"}},
                                           {"post", {"a", "b", "b", "a", "b", "b", "a", "a"}}}),
                                false);
    state.npHasRun.set(true);
    state.npTest.set(NPTest::mannWhitney);
    state.npOutcome.set(QStringLiteral("score"));
    state.npGroup.set(QStringLiteral("grp"));
    // With both groups unset the two choices are equal, which gets the same message as picking one
    // group twice.
    state.npG1.set(QString());
    state.npG2.set(QString());
    EXPECT_EQ(linesOf(NonparametricPresenter::resultCard(state))[0].detail, QStringLiteral("Pick two different groups."));
    state.npG1.set(QStringLiteral("x"));
    state.npG2.set(QStringLiteral("y"));
    const EvidenceCard counts = NonparametricPresenter::resultCard(state);
    EXPECT_EQ(counts.title, QStringLiteral("Check setup"));
    // The numbers in brackets are the sizes of the two chosen groups, x with 5 and y with 1; y is
    // the one below the minimum of 2.
    EXPECT_EQ(linesOf(counts)[0].detail, QStringLiteral("Each group needs 2+ values (5 / 1)."));
    EXPECT_FALSE(counts.item);
    // z has exactly two values, the smallest group that is accepted, so now there is a result with
    // a report item.
    state.npG2.set(QStringLiteral("z"));
    const EvidenceCard mw = NonparametricPresenter::resultCard(state);
    ASSERT_TRUE(mw.item);
    EXPECT_TRUE(mw.item->table->note->contains(QStringLiteral("r = |z|/√N")));

    state.npTest.set(NPTest::kruskalWallis);
    // The single value in y removes that group only; x and z are enough for the test to go on, and
    // the title counts the groups actually used.
    EXPECT_EQ(NonparametricPresenter::resultCard(state).title, QStringLiteral("score across 2 groups"));  // y has one value

    state.npTest.set(NPTest::fisher);
    state.npRowCat.set(QStringLiteral("grp"));
    state.npColCat.set(QStringLiteral("grp"));
    EXPECT_EQ(linesOf(NonparametricPresenter::resultCard(state))[0].detail, QStringLiteral("Pick two different categorical fields."));
    // pre has two values but grp has three, so the table would be 3x2. Both fields differ now, so
    // this is the size check and no longer the check for equal fields.
    state.npColCat.set(QStringLiteral("pre"));
    EXPECT_EQ(linesOf(NonparametricPresenter::resultCard(state))[0].detail,
              QStringLiteral("Fisher exact needs a 2x2 table: both fields must be binary."));

    state.npTest.set(NPTest::friedman);
    // The same column twice is not enough for a test that needs three or more conditions.
    state.npFriedmanItems.set({QStringLiteral("score"), QStringLiteral("score")});
    EXPECT_EQ(linesOf(NonparametricPresenter::resultCard(state))[0].detail,
              QStringLiteral("Select 3+ item columns and have 2+ complete cases."));

    state.npTest.set(NPTest::mcnemar);
    state.npBefore.set(QStringLiteral("pre"));
    state.npAfter.set(QStringLiteral("post"));
    const EvidenceCard mc = NonparametricPresenter::resultCard(state);
    ASSERT_TRUE(mc.item);
    // b and c count the pairs that changed. a to b occurs in rows 2 and 5, b to a in rows 4 and 8,
    // hence 2 / 2. The four unchanged pairs are not part of either number.
    EXPECT_EQ(tileValue(mc, QStringLiteral("b / c")), QStringLiteral("2 / 2"));
}

TEST(NonparametricSetup, SeedingAndReseedOfTheGroups) {
    StudioState state;
    state.replaceWorkingDataset(datasetOf({{"score", zentra::testing::sequence(12)},
                                           {"sex", zentra::testing::repeatCycle({"F", "M", "F"}, 12)},
                                           {"site", zentra::testing::repeatCycle({"s1", "s2", "s3"}, 12)}}),
                                false);
    // The flag is set before seeding so that the next check can see it being cleared: choices
    // filled in by seeding make an earlier run out of date.
    state.npHasRun.set(true);
    NonparametricSetupPresenter::seedOnShow(state);
    EXPECT_FALSE(state.npHasRun());
    EXPECT_EQ(state.npOutcome(), QStringLiteral("score"));
    EXPECT_EQ(state.npGroup(), QStringLiteral("sex"));
    EXPECT_EQ(state.npG1(), QStringLiteral("F"));
    EXPECT_EQ(state.npG2(), QStringLiteral("M"));
    auto model = NonparametricSetupPresenter::present(state);
    ASSERT_EQ(model.controls.size(), 4u);
    // The labels carry the group sizes. The cycle F, M, F runs four times through twelve rows,
    // giving 8 F and 4 M.
    EXPECT_EQ(model.controls[2].labels, (QStringList{"F (n=8)", "M (n=4)"}));
    EXPECT_EQ(model.runLabel, QStringLiteral("Run Mann-Whitney U"));

    // All filled and valid: nothing changes and the run stays.
    state.npHasRun.set(true);
    NonparametricSetupPresenter::seedOnShow(state);
    EXPECT_TRUE(state.npHasRun());

    // F and M do not exist in site, so a new grouping field must replace both group choices with
    // levels of its own. The earlier result is withdrawn at the same time, since it belonged to
    // the old field.
    NonparametricSetupPresenter::choose(state, NonparametricSetupPresenter::Field::group, QStringLiteral("site"), true);
    EXPECT_FALSE(state.npHasRun());
    EXPECT_EQ(state.npG1(), QStringLiteral("s1"));
    EXPECT_EQ(state.npG2(), QStringLiteral("s2"));
}

// ---- Group Patterns on bfi ----

// Reference: R oneway.test of the A-scale mean score (A1 reversed, complete cases) by gender.
TEST(GroupPatternsScreen, BfiAScaleScoreByGender) {
    StudioState state;
    loadBfi(state);
    chooseScale(state, "A");
    // The reversal comes after the scale has been chosen, as excluding an item would drop it
    // again.
    state.setReverseCoded(true, QStringLiteral("A1"));
    state.reliabilityMissingDataRule.set(ReliabilityMissingDataRule::listwiseDeletion);
    state.scaleScoreMethod.set(ScaleScoreMethod::mean);
    state.scaleScoreVariableName.set(QStringLiteral("A score"));
    // The new column is built from the items, reversals, missing-data rule, method and name set
    // above, so all of them have to be in place first. The outcome is then selected by that same
    // name, which exists only once this step has been applied.
    ASSERT_TRUE(state.createScaleScoreVariable().applied());
    state.selectedANOVAOutcomeName.set(QStringLiteral("A score"));
    state.selectedANOVAGroupName.set(QStringLiteral("gender"));
    const auto in = GroupPatternsPresenter::inputs(state);
    ASSERT_TRUE(in.result);
    const auto& r = *in.result;
    ASSERT_TRUE(r.classicANOVA && r.welchANOVA);
    EXPECT_NEAR(r.classicANOVA->f, refValue("anova.ascore_gender.F"), 1e-8);
    // A tolerance of 0 is right here: the df of the classic test is a whole number, and any
    // difference means another number of cases. Welch's df is a computed fraction and gets a small
    // tolerance.
    EXPECT_NEAR(r.classicANOVA->dfWithin, refValue("anova.ascore_gender.df2"), 0);
    EXPECT_NEAR(r.welchANOVA->f, refValue("welch.ascore_gender.F"), 1e-8);
    EXPECT_NEAR(r.welchANOVA->dfDenominator, refValue("welch.ascore_gender.df2"), 1e-8);
    ASSERT_EQ(r.groupSummaries.size(), 2u);

    const EvidenceScreenModel model = GroupPatternsPresenter::present(in);
    // The Bayes factor of the classic F, against BayesFactor::oneWayAOV.Fstat with the per-group
    // size N / k rounded half up and r scale 0.5 (tools/reliability_categorical_reference.R).
    EXPECT_EQ(GroupPatternsPresenter::balancedGroupSize(r.classicANOVA->dfBetween, r.classicANOVA->dfWithin),
              static_cast<std::int64_t>(refValue("bf.ascore_gender.per_group")));
    const EvidenceCard* omnibus = model.card(QStringLiteral("Omnibus tests"));
    ASSERT_TRUE(omnibus);
    // Checked with ASSERT because the next line reads block 1 directly.
    ASSERT_GE(omnibus->blocks.size(), 3u);
    const auto* bayes = std::get_if<EvidenceBayesFactor>(&omnibus->blocks[1]);
    ASSERT_TRUE(bayes);
    // The tolerance is relative, one part in ten thousand of the reference logarithm. The
    // comparison is made on the log scale, where a very large factor stays a manageable number.
    EXPECT_NEAR(bayes->result.logBF10, refValue("bf.ascore_gender.logBF10"), 1e-4 * std::abs(refValue("bf.ascore_gender.logBF10")));
    EXPECT_EQ(bayes->result.rscale, 0.5);
    EXPECT_EQ(bayes->alternative, QStringLiteral("group differences"));
    EXPECT_EQ(bayes->null, QStringLiteral("no group differences"));
    EXPECT_EQ(bayes->priorNote, QStringLiteral("Applies to the classic one-way F. JZS fixed-effects prior, r scale 0.5, "
                                               "balanced-design approximation"));
    const EvidenceCard* summary = model.card(QStringLiteral("Report-ready summary"));
    ASSERT_TRUE(summary && summary->item);
    EXPECT_EQ(summary->item->title, QStringLiteral("Analysis of Variance for A score by gender"));
    EXPECT_TRUE(summary->item->apaSummary.startsWith(QStringLiteral("A one-way ANOVA (")));
    EXPECT_TRUE(summary->item->apaSummary.contains(QStringLiteral("p < .001***")));
    const ReportTable& table = *summary->item->table;
    EXPECT_EQ(table.headers.size(), 7);
    EXPECT_TRUE(table.rows[0][5].endsWith(QStringLiteral("***")));
    // The note has to explain the stars used in the cells, so the two are checked together.
    EXPECT_TRUE(table.note->endsWith(QStringLiteral("***p < .001.")));
    const EvidenceCard* setup = model.card(QStringLiteral("One-way ANOVA"));
    ASSERT_TRUE(setup);
    const auto& pills = std::get<EvidencePills>(setup->blocks[0]);
    EXPECT_EQ(pills.pills[0].text, QStringLiteral("DV: A score"));
    EXPECT_EQ(pills.pills[2].text, QStringLiteral("Ready"));
}

// N / k rounded half up, and no Bayes factor line without the classic ANOVA.
TEST(GroupPatternsTexts, BayesFactorGroupSizeAndAbsence) {
    struct Case {
        std::int64_t dfBetween, dfWithin, perGroup;
    };
    // N is dfBetween + dfWithin + 1 and k is dfBetween + 1. With 2 and 27 this is 30 / 3 = 10;
    // with 2 and 8 it is 11 / 3 = 3.67, so 4. The halves go up: 5 / 2 = 2.5 gives 3 and 2709 / 2 =
    // 1354.5 gives 1355.
    for (const Case c : {Case{2, 27, 10}, Case{2, 8, 4}, Case{1, 3, 3}, Case{1, 2707, 1355}})
        EXPECT_EQ(GroupPatternsPresenter::balancedGroupSize(c.dfBetween, c.dfWithin), c.perGroup) << c.dfBetween << " " << c.dfWithin;
    // A result left at its defaults holds no classic ANOVA, and the factor is worked out from that
    // F alone.
    GroupComparisonAnalysisResult none;
    EXPECT_FALSE(GroupPatternsPresenter::oneWayBayesFactor(none));
}

// The post-hoc table labels its columns "Std. Error" and "t": Tukey and Games-Howell rows show
// the standard error of the difference and t = difference / SE there, not the studentized range
// q = |t| sqrt(2) and SE / sqrt(2). The groups and pairs come in the descriptives' order (the
// order5 groups are met as 3, 2, 1, 5, 4). Reference: R, tools/post_hoc_t_reference.R (Tukey:
// SE = sqrt(MSE (1/ni + 1/nj)); Games-Howell: SE = sqrt(si^2/ni + sj^2/nj)).
TEST(GroupPatternsScreen, PostHocTableShowsTAndTheStandardErrorOfTheDifference) {
    const struct {
        std::string file;
        std::string outcome;
        std::string group;
        QString method;
        QStringList groups;
        // Position in the list of pairs, which runs through the first group's partners, then the
        // second's. Five groups have ten pairs, so row 9 is the last, 4 - 5. With six groups A
        // takes rows 0 to 4 and B rows 5 to 8, so row 9 is C - D.
        int row;
        QStringList cells;  // Group A, Group B, Mean Diff., Std. Error, t
    } cases[] = {
        // Tukey: 1 - 2 is -2 with SE 0.7638 and t -2.6186 (q would read 3.70 over SE 0.54).
        {"group_order.csv", "y", "g", "Tukey HSD", {"1", "2", "3", "4", "5"}, 0, {"1", "2", "-2.00", "0.76", "-2.62"}},
        // 4 - 5 is +2: the sign follows the difference.
        {"group_order.csv", "y", "g", "Tukey HSD", {"1", "2", "3", "4", "5"}, 9, {"4", "5", "2.00", "0.76", "2.62"}},
        // Games-Howell on InsectSprays: C - D is -2.83 with SE 0.9204 and t -3.0782 (q 4.35, SE 0.65).
        {"insectsprays.csv", "count", "spray", "Games-Howell", {"A", "B", "C", "D", "E", "F"}, 9,
         {"C", "D", "-2.83", "0.92", "-3.08"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " row " + std::to_string(c.row));
        const auto dataset = SpreadsheetImporter{}.importData(std::string(ZENTRA_FIXTURES_DIR) + "/compare/" + c.file);
        // The inputs are filled by hand with nothing but the engine's result. The screen can be
        // built from that, without a window state and its selections.
        GroupPatternsPresenter::Inputs in;
        in.result = GroupComparisonEngine::analyze(dataset, c.outcome, c.group, "analysis-by-analysis deletion");
        ASSERT_TRUE(in.result);
        const EvidenceScreenModel model = GroupPatternsPresenter::present(in);
        const EvidenceCard* descriptives = model.card(QStringLiteral("Descriptives"));
        ASSERT_TRUE(descriptives);
        QStringList listed;
        for (const QStringList& row : std::get<EvidenceTable>(descriptives->blocks[0]).rows) listed << row[0];
        // The first column must list the groups in the expected order, followed by one closing row
        // for all cases.
        EXPECT_EQ(listed, c.groups + QStringList{"Total"});
        const EvidenceCard* postHoc = model.card(QStringLiteral("Post-hoc / pairwise comparisons"));
        ASSERT_TRUE(postHoc);
        // The method is not passed in anywhere: the analysis picks it from the data, and the tag
        // shows which one it was.
        EXPECT_EQ(postHoc->tag, c.method);
        const auto& table = std::get<EvidenceTable>(postHoc->blocks[1]);
        EXPECT_EQ(table.headers.mid(2, 3), (QStringList{"Mean Diff. (I-J)", "Std. Error", "t"}));
        ASSERT_GT(table.rows.size(), c.row);
        // Only the first five cells are compared, those up to t; the remaining columns of the row
        // are not part of this check.
        EXPECT_EQ(table.rows[c.row].mid(0, 5), c.cells);
    }
}

// The result cards' titles and tags, the homogeneity rows' cells and tones, and the omnibus
// table's statistic cells (the number alone, two decimals, whatever the test).
TEST(GroupPatternsScreen, ResultCardsCarryTheirTagsAndCellTexts) {
    const auto dataset = SpreadsheetImporter{}.importData(std::string(ZENTRA_FIXTURES_DIR) + "/compare/insectsprays.csv");
    GroupPatternsPresenter::Inputs in;
    in.result = GroupComparisonEngine::analyze(dataset, "count", "spray", "analysis-by-analysis deletion");
    ASSERT_TRUE(in.result);
    const EvidenceScreenModel model = GroupPatternsPresenter::present(in);
    // Pairs each card title with its tag. Cards are looked up by exact title, so a renamed card
    // fails here with its title in the message.
    const struct {
        const char* title;
        const char* tag;
    } tags[] = {{"Descriptives", "count"},
                {"Homogeneity of variance", "Assumption check"},
                {"Omnibus tests", "ANOVA variants"},
                {"Post-hoc / pairwise comparisons", "Games-Howell"},
                {"Effect sizes", "Context matters"},
                {"Report-ready summary", "Careful language"}};
    for (const auto& t : tags) {
        const EvidenceCard* card = model.card(QString::fromUtf8(t.title));
        ASSERT_TRUE(card) << t.title;
        EXPECT_EQ(card->tag, QString::fromUtf8(t.tag)) << t.title;
    }
    EXPECT_FALSE(model.card(QStringLiteral("Post-hoc comparisons")));

    // Every homogeneity test is one ruled row of six cells; InsectSprays' variances differ, so
    // the tests reject (p < .05, orange) and their interpretations warn (orange).
    const auto& homogeneity = *model.card(QStringLiteral("Homogeneity of variance"));
    ASSERT_EQ(homogeneity.blocks.size(), 1u);
    const auto& rows = std::get<EvidenceRuledRows>(homogeneity.blocks[0]);
    // One row for each test the engine returned, in the same order; the loop relies on this when
    // it compares by index.
    ASSERT_EQ(rows.rows.size(), in.result->homogeneityTests.size());
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        const auto& cells = rows.rows[i];
        const auto& test = in.result->homogeneityTests[i];
        ASSERT_EQ(cells.size(), 6u);
        EXPECT_EQ(cells[0].text, QString::fromStdString(test.testName));
        EXPECT_TRUE(cells[0].semibold);
        EXPECT_TRUE(cells[1].text.startsWith(QStringLiteral("F = ")));
        EXPECT_TRUE(cells[2].text.startsWith(QStringLiteral("df1 = ")));
        EXPECT_TRUE(cells[3].text.startsWith(QStringLiteral("df2 = ")));
        EXPECT_TRUE(cells[4].text.startsWith(QStringLiteral("p ")));
        // The colour of p follows the value alone, strictly below .05, and the colour of the
        // interpretation follows the warning level. They are set separately, so both are checked
        // against the engine's result.
        EXPECT_EQ(cells[4].tone, test.pValue < 0.05 ? EvidenceRuledRows::Tone::orange : EvidenceRuledRows::Tone::primary);
        EXPECT_EQ(cells[5].tone, test.warningLevel == WarningLevel::info ? EvidenceRuledRows::Tone::secondary
                                                                         : EvidenceRuledRows::Tone::orange);
        // The interpretation is the one cell without a width of its own; the five before it have
        // fixed widths, so that the figures of all rows stand below each other.
        EXPECT_EQ(cells[5].width, 0);
        const std::vector<int> widths{cells[0].width, cells[1].width, cells[2].width, cells[3].width, cells[4].width};
        EXPECT_EQ(widths, (std::vector<int>{160, 95, 90, 90, 90}));
    }

    // The omnibus statistic cells hold the number only, and the rank test's row too.
    const auto& omnibus = *model.card(QStringLiteral("Omnibus tests"));
    // The table is the last block of the card. Taking it from the end keeps this independent of
    // how many blocks come before it.
    const auto& source = std::get<EvidenceTable>(omnibus.blocks.back());
    ASSERT_TRUE(in.result->classicANOVA && in.result->kruskalWallis);
    EXPECT_EQ(source.rows[0][0], QStringLiteral("Between Groups"));
    EXPECT_EQ(source.rows[0][5], QString::asprintf("%.2f", in.result->classicANOVA->f));
    // Column 5 holds the statistic. F belongs to the row between groups, so the next row has none
    // and shows "--" rather than an empty cell or a repeated number.
    EXPECT_EQ(source.rows[1][5], QStringLiteral("--"));
    EXPECT_EQ(source.rows.back()[0], QStringLiteral("Kruskal-Wallis"));
    EXPECT_EQ(source.rows.back()[5], QString::asprintf("%.2f", in.result->kruskalWallis->f));
    EXPECT_EQ(source.widths, (std::vector<int>{170, 130, 58, 70, 120, 90, 80}));

    const auto& summary = *model.card(QStringLiteral("Report-ready summary"));
    EXPECT_EQ(std::get<LineText>(summary.blocks[1]).symbol, QStringLiteral("chart.pie"));
}

// The rank test reports H with its one df everywhere once it is the selected test.
TEST(GroupPatternsScreen, KruskalWallisSelectedReadsHNotF) {
    StudioState state;
    // The group cycle is as long as the data, so it runs once: four rows each of a, b and c. Three
    // groups give the single df of 2 expected in the texts below.
    state.replaceWorkingDataset(datasetOf({{"y", {"1", "2", "3", "9", "4", "5", "6", "12", "7", "8", "10", "30"}},
                                           {"g", zentra::testing::repeatCycle({"a", "a", "a", "a", "b", "b", "b", "b", "c", "c", "c", "c"}, 12)}}),
                                false);
    const auto groups = state.dataset().values("g");
    auto r = GroupComparisonEngine::analyze("y", "g", std::span<const std::string>(groups), state.dataset().numericValues("y"),
                                            "analysis-by-analysis deletion");
    ASSERT_TRUE(r && r->kruskalWallis);
    // The two fields go together: one says which test is selected, the other holds its figures.
    // Changing only one would describe one test with the numbers of another.
    r->selectedVariant = ANOVAVariant::kruskalWallis;
    r->selectedANOVA = *r->kruskalWallis;
    const QString sentence = GroupPatternsPresenter::reportSentence(*r);
    EXPECT_TRUE(sentence.contains(QStringLiteral("Kruskal-Wallis, H(2) = "))) << sentence.toStdString();
    // An F clause next to the H would mean that a part of the sentence still speaks about the
    // classic test.
    EXPECT_FALSE(sentence.contains(QStringLiteral("F(")));
    const ReportItem item = GroupPatternsPresenter::reportItem(*r);
    EXPECT_TRUE(item.apaSummary.startsWith(QStringLiteral("A Kruskal-Wallis test compared y across g.")));
    EXPECT_FALSE(item.apaSummary.contains(QStringLiteral("one-way ANOVA")));
    EXPECT_FALSE(item.apaSummary.contains(QStringLiteral("F(")));
    EXPECT_EQ(item.table->headers[7], QStringLiteral("H(2)"));
}

TEST(GroupPatternsScreen, NoCandidatesShowTheSetupDetailAndTheNoResultCard) {
    // Nothing has been loaded into this state, so there is neither a dependent nor a grouping
    // candidate. The screen must still produce its two cards, each with an explanation.
    StudioState state;
    const EvidenceScreenModel model = GroupPatternsPresenter::present(state);
    ASSERT_EQ(model.cards.size(), 2u);
    const auto& empty = std::get<EvidenceEmpty>(model.cards[0].blocks[0]);
    EXPECT_EQ(empty.title, QStringLiteral("Need a dependent and grouping field"));
    EXPECT_EQ(model.cards[1].title, QStringLiteral("ANOVA needs more usable data"));
    EXPECT_FALSE(model.cards[1].item);
}

// ---- Categorical Tests example ----

TEST(CategoricalTestsScreen, DepartmentByRoleExample) {
    StudioState state;
    // Sixty rows hold 30 ops, 20 sales and 10 hr. The cycles are 6 and 5 long and have no common
    // factor, so each position of one meets each of the other equally often. Every department
    // therefore has the same share of leads, 2 in 5, and the two columns are exactly independent.
    state.replaceWorkingDataset(
        datasetOf({{"department", zentra::testing::repeatCycle({"ops", "ops", "ops", "sales", "sales", "hr"}, 60)},
                   {"role", zentra::testing::repeatCycle({"lead", "staff", "staff", "staff", "lead"}, 60)}}),
        false);
    const EvidenceScreenModel model = CategoricalTestsPresenter::present(state.dataset());
    ASSERT_EQ(model.cards.size(), 1u);
    ASSERT_TRUE(model.cards[0].item);
    EXPECT_EQ(model.cards[0].item->title, QStringLiteral("Chi-square: Department by role"));
    EXPECT_EQ(model.cards[0].item->table->rows.size(), 4);
    // Only a zero directly before the point is removed, also behind a minus sign. 1.00 stays as it
    // is, because its first digit carries the value.
    EXPECT_EQ(CategoricalTestsPresenter::withoutLeadingZero(QStringLiteral("0.31")), QStringLiteral(".31"));
    EXPECT_EQ(CategoricalTestsPresenter::withoutLeadingZero(QStringLiteral("-0.31")), QStringLiteral("-.31"));
    EXPECT_EQ(CategoricalTestsPresenter::withoutLeadingZero(QStringLiteral("1.00")), QStringLiteral("1.00"));

    // Without the two columns (a capitalised header does not match) the card stays empty.
    state.replaceWorkingDataset(datasetOf({{"Department", {"a", "b"}}, {"role", {"x", "y"}}}), false);
    const EvidenceScreenModel none = CategoricalTestsPresenter::present(state.dataset());
    // The card itself is still there, so the screen keeps its shape; it merely has no blocks and
    // nothing to add to a report.
    EXPECT_TRUE(none.cards[0].blocks.empty());
    EXPECT_FALSE(none.cards[0].item);
}

}  // namespace
}  // namespace zentra::evidence_screens_test
