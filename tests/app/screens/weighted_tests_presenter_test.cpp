// The design-weighted tests beside the unweighted ones, without a display: the weighted two-group
// comparison of the compare-means screen and the Rao-Scott card of the chi-square test. Their
// tiles, sentences (the worked example word for word) and tables, the wording that follows the
// variance method, the readiness lines, the one-line card when nothing can be computed, results
// kept by choices and data and computed on the runner when large, and the numbers through the
// window on the api cluster and stratified samples and a stratified two-stage sample against R's
// survey package (tools/survey_cards_reference.R: svyttest, svychisq).

#include "app/state/screens/compare_means_presenter.h"
#include "app/state/screens/family_formatters.h"
#include "app/state/screens/nonparametric_presenter.h"
#include "app/state/studio_state.h"
#include "app/state/weighted_tests_fit.h"
#include "core/import/spreadsheet_importer.h"
#include "tests/support/reference_values.h"
#include "tests/app/state/project_test_support.h"
#include "tests/app/state/state_over_data.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace zentra::weighted_tests_presenter_test {

using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

// Feeds the tests at two levels. Hand-filled results go straight to the presenters to check
// wording and layout, while WtWindow puts real data through a StudioState, where choices are set,
// the refresh calls obtain the fits and the presenter then reads the state. The agreement tests
// check both ends of that second path, the raw fit and the text shown. Tile, card and table
// positions are addressed by index throughout, so reordering what a presenter emits affects many
// tests at once.
const std::string wtFixtureDir = std::string(ZENTRA_FIXTURES_DIR) + "/screens/survey/";

// The values come back by position, not by name, so each caller has to know the order in which its
// key was written. The comments beside the calls that read a whole row state that order.
std::vector<double> wtReference(const std::string& key) { return test::referenceValues(wtFixtureDir + "survey_cards_reference.txt", key); }

// A window state over a CSV text or a fixture file, with an optional runner that holds every
// background run.
struct WtWindow : testing::StateOverData {
    // The argument type decides how the string is read: a QString is the CSV text itself, a
    // std::string is a path to a file. Passing a path as a QString would import the path as if it
    // were data.
    explicit WtWindow(const QString& csv, std::shared_ptr<QueuedTaskRunner> runner = nullptr)
        : StateOverData(csv, StudioScreen::inferential, std::move(runner)) {}
    explicit WtWindow(const std::string& path) : StateOverData(path, StudioScreen::inferential) {}
    // Also turns the weights switch on, so a test that needs a design declared but inactive has to
    // set the fields itself. An empty strata or cluster name leaves that part of the design
    // undeclared.
    void design(const QString& weight, const QString& strata, const QString& cluster) {
        state->svWeight.set(weight);
        state->svStrata.set(strata);
        state->svCluster.set(cluster);
        state->surveyWeightsActive.set(true);
    }
    // Always selects the t-test, marks the screen as run and then refreshes. Tests that change
    // only the design or the switch afterwards call compareNow instead, which leaves these choices
    // as they are.
    CmResultModel compare(const QString& outcome, const QString& grouping, const QString& g1, const QString& g2) {
        state->cmTest.set(InferentialTest::tTest);
        state->cmOutcome.set(outcome);
        state->cmGrouping.set(grouping);
        state->cmGroup1.set(g1);
        state->cmGroup2.set(g2);
        state->cmHasRun.set(true);
        return compareNow();
    }
    // What the screen does before it draws: ask for the kept results of the current choices.
    CmResultModel compareNow() {
        // Both fits are requested before presenting, whether or not weights apply, so the same
        // call serves the weighted and the unweighted view. With a queued runner a fit may still
        // be pending here, and the model returned is then the computing card.
        state->cmRefreshFit();
        state->cmRefreshWeighted();
        return CompareMeansPresenter::present(*state);
    }
    EvidenceScreenModel chiSquare(const QString& row, const QString& column) {
        state->npTest.set(NPTest::chiSquare);
        state->npRowCat.set(row);
        state->npColCat.set(column);
        state->npHasRun.set(true);
        return chiSquareNow();
    }
    // Leaves the choices alone, which lets a test redraw after changing a single thing, or redraw
    // with nothing changed to show that no second job starts. The unweighted test is requested
    // before the Rao-Scott one.
    EvidenceScreenModel chiSquareNow() {
        state->npRefreshChiSquare();
        state->npRefreshRaoScott();
        return NonparametricPresenter::present(*state);
    }
};

// Joins label, value and detail with bars so that one list comparison checks all three fields and
// the tile order. An empty detail still leaves its bar.
QStringList wtTileTexts(const std::vector<CmMetric>& tiles) {
    QStringList out;
    for (const CmMetric& m : tiles) out << m.label + QLatin1Char('|') + m.value + QLatin1Char('|') + m.detail;
    return out;
}

// The card form has to search mixed blocks: tiles from every EvidenceTiles block are flattened
// into one list, and other blocks are skipped. A tile without detail ends in a bar, as in "df|2|".
QStringList wtTileTexts(const EvidenceCard& card) {
    QStringList out;
    for (const EvidenceBlock& block : card.blocks) {
        if (const auto* tiles = std::get_if<EvidenceTiles>(&block)) {
            for (const TileText& t : tiles->tiles) out << t.title + QLatin1Char('|') + t.value + QLatin1Char('|') + t.detail;
        }
    }
    return out;
}

// Keeps the block order, so back() is the last line drawn on the card. Tests rely on this to find
// the line of the most recently added readiness issue.
std::vector<LineText> wtLines(const EvidenceCard& card) {
    std::vector<LineText> out;
    for (const EvidenceBlock& block : card.blocks) {
        if (const auto* line = std::get_if<LineText>(&block)) out.push_back(*line);
    }
    return out;
}

// The worked comparison: North 3.10, South 3.40, difference 0.30 (SE 0.120), t 2.50 on 48 df,
// p .016, 95% CI 0.06 to 0.54.
CmWeightedFit wtWorkedComparison(DesignVarianceMethod method = DesignVarianceMethod::taylorLinearization) {
    // The figures are typed in, not computed, but they fit together: the difference is group 2
    // minus group 1, 3.40 - 3.10 = 0.30, and t is 0.30 / 0.12 = 2.50. Changing one of them means
    // changing the others and the expected texts below.
    SurveyMeansComparison r;
    r.group1 = "North";
    r.group2 = "South";
    r.mean1 = 3.1;
    r.mean2 = 3.4;
    r.difference = 0.3;
    r.standardError = 0.12;
    r.t = 2.5;
    r.pValue = 0.016;
    r.lowerBound = 0.06;
    r.upperBound = 0.54;
    r.designDegreesOfFreedom = 48;
    r.n1 = 120;
    r.n2 = 134;
    r.varianceMethod = method;
    CmWeightedFit fit;
    // The outcome, grouping and weight names exist only in the key, not in the result. Wording
    // such as "Score by Region" and "with wt" therefore has to come from here.
    fit.key = CmWeightedKey{QStringLiteral("Score"), QStringLiteral("Region"), QStringLiteral("North"), QStringLiteral("South"),
                            WtDesignKey{QStringLiteral("wt"), QStringLiteral("stratum"), QStringLiteral("school")}, 0};
    fit.result = r;
    return fit;
}

// These figures also belong together: 13.4919 / 1.3813 is about 9.768, the corrected statistic,
// and its upper tail on 2 df is exp(-9.768 / 2), about .00757. Readiness keeps its default, so a
// test that wants issue lines adds them itself.
RaoScottResult wtWorkedRaoScott(DesignVarianceMethod method) {
    RaoScottResult r;
    r.pearsonChiSquare = 13.4919;
    r.correctedChiSquare = 9.7677;
    r.meanDesignEffect = 1.3813;
    r.degreesOfFreedom = 2;
    r.pValue = 0.00757;
    r.validN = 191;
    r.varianceMethod = method;
    return r;
}

// ---- The weighted two-group comparison ----

TEST(WeightedComparison, TheWorkedExampleReadsWordForWord) {
    const CmResultModel model = CompareMeansPresenter::weightedComparison(wtWorkedComparison());
    // Fixes the order of the eight tiles, which later tests address by index: 3 is the standard
    // error, 4 is t, 6 is p and 7 the interval. The standard error has three decimals where the
    // means, difference and t have two.
    EXPECT_EQ(wtTileTexts(model.tiles),
              (QStringList{"Weighted mean North|3.10|n = 120", "Weighted mean South|3.40|n = 134", "Difference|0.30|South - North",
                           "Std. error|0.120|design-based", "t|2.50|Wald", "Design df|48|PSUs - strata", "p|.016|two-tailed",
                           QStringLiteral("95% CI|[0.06, 0.54]|of difference")}));
    // The weighted comparison fills tiles and a card but no tabs. The state test below uses the
    // same difference to tell the weighted view from the unweighted one.
    EXPECT_TRUE(model.tabs.empty());
    ASSERT_TRUE(model.card);
    EXPECT_EQ(model.card->title, QStringLiteral("Design-based comparison"));
    EXPECT_EQ(model.card->tag, QStringLiteral("Taylor sandwich"));
    ASSERT_EQ(model.card->blocks.size(), 1u);
    EXPECT_EQ(model.card->blocks[0].line.title, QStringLiteral("Weighted mean difference with wt"));
    EXPECT_EQ(model.card->blocks[0].line.detail,
              QStringLiteral("The difference and its standard error are design-based (weighted regression on the group indicator). "
                             "This is the survey comparison, not an unweighted t-test."));
    ASSERT_TRUE(model.item);
    EXPECT_EQ(model.item->title, QStringLiteral("Weighted comparison: Score by Region"));
    // The summary repeats the tiles' rounding exactly, so the report and the screen cannot show
    // different figures for one result. Only its last sentence names the variance method in full.
    EXPECT_EQ(model.item->apaSummary,
              QStringLiteral("Design-based weighted comparison of Score between North (M = 3.10) and South (M = 3.40): difference = "
                             "0.30 (SE = 0.120, 95% CI [0.06, 0.54]), t(48) = 2.50, p = .016. Standard errors are "
                             "design-based (Taylor linearization)."));
    ASSERT_TRUE(model.item->table);
    EXPECT_EQ(model.item->table->headers, (QStringList{"Statistic", "Value"}));
    EXPECT_EQ(model.item->table->rows,
              (QList<QStringList>{{"Weighted mean North", "3.10"},
                                  {"Weighted mean South", "3.40"},
                                  {"Difference", "0.30"},
                                  {"SE", "0.120"},
                                  {"t", "2.50"},
                                  {"Design df", "48"},
                                  {"95% CI", "[0.06, 0.54]"},
                                  {"p", ".016"}}));
    EXPECT_EQ(model.item->table->note, QStringLiteral("Design-based weighted mean comparison (Taylor linearization)."));
    EXPECT_EQ(model.item->caution, QStringLiteral("Weighted comparison reflects the population difference under the declared design; "
                                                  "misspecified weights, strata, or clusters bias the standard error."));
}

TEST(WeightedComparison, WordingFollowsTheVarianceMethod) {
    // Replicate weights are design-based but not a Taylor sandwich.
    const CmResultModel replicate = CompareMeansPresenter::weightedComparison(wtWorkedComparison(DesignVarianceMethod::replicateWeights));
    // Title and tag follow different rules. Replicate weights keep the design-based title but lose
    // the Taylor tag, whereas the naive variance below loses both.
    EXPECT_EQ(replicate.card->title, QStringLiteral("Design-based comparison"));
    EXPECT_EQ(replicate.card->tag, QStringLiteral("Weighted robust"));
    EXPECT_TRUE(replicate.item->apaSummary.endsWith(QStringLiteral("Standard errors are design-based (replicate weights).")));

    // The naive weighted variance assumes simple random sampling: nothing calls it design-based.
    const CmResultModel naive = CompareMeansPresenter::weightedComparison(wtWorkedComparison(DesignVarianceMethod::naiveWeighted));
    EXPECT_EQ(naive.card->title, QStringLiteral("Weighted comparison"));
    EXPECT_EQ(naive.card->tag, QStringLiteral("Weighted robust"));
    EXPECT_EQ(naive.tiles[3].detail, QStringLiteral("SRS assumed"));
    // The search is for the exact words "are design-based", which the worked example's line
    // contains. A denial such as "are not design-based" does not match, so the naive wording may
    // still mention the term.
    EXPECT_FALSE(naive.card->blocks[0].line.detail.contains(QStringLiteral("are design-based")));
    EXPECT_TRUE(naive.item->apaSummary.startsWith(QStringLiteral("Weighted comparison of Score between North")));
    EXPECT_TRUE(naive.item->apaSummary.endsWith(
        QStringLiteral("Standard errors are weighted but assume simple random sampling (naive weighted variance); they are not design-based.")));
    EXPECT_EQ(naive.item->table->note, QStringLiteral("Weighted mean comparison (naive weighted variance); the variance assumes simple random "
                                                      "sampling and is not design-based."));
}

TEST(WeightedComparison, NumberEdgesReadinessLinesAndNothingToCompare) {
    CmWeightedFit fit = wtWorkedComparison();
    // An infinite t stands in for any statistic that cannot be printed as a number. The tile, the
    // table row and the sentence must all show "--", while the other figures are still written
    // normally.
    fit.result->t = std::numeric_limits<double>::infinity();
    fit.result->pValue = 0.0004;
    fit.result->readiness.status = AnalysisReadinessStatus::caution;
    // The overall status and the list of issues are set separately. The status decides whether the
    // result may be staged, and each issue's own status decides whether it gets a line.
    fit.result->readiness.issues = {{AnalysisReadinessStatus::ready, "Weights are positive."},
                                    {AnalysisReadinessStatus::caution, "Only 4 PSUs: the design df are small."}};
    CmResultModel model = CompareMeansPresenter::weightedComparison(fit);
    EXPECT_EQ(model.tiles[4].value, QStringLiteral("--"));
    EXPECT_EQ(model.tiles[6].value, QStringLiteral("< .001"));
    EXPECT_EQ(model.item->table->rows[4], (QStringList{"t", "--"}));
    EXPECT_EQ(model.item->table->rows[7], (QStringList{"p", "< .001"}));
    EXPECT_TRUE(model.item->apaSummary.contains(QStringLiteral("t(48) = --, p < .001.")));
    // A ready issue draws nothing; a caution one orange line.
    ASSERT_EQ(model.card->blocks.size(), 2u);
    // Block 0 is still the sentence about the weighted mean difference, and readiness lines follow
    // it. The ready issue came first in the list, so finding the caution at index 1 shows that it
    // was skipped without leaving a gap.
    EXPECT_EQ(model.card->blocks[1].line.title, QStringLiteral("Caution"));
    EXPECT_EQ(model.card->blocks[1].line.detail, QStringLiteral("Only 4 PSUs: the design df are small."));
    EXPECT_EQ(model.card->blocks[1].line.tint, CmTint::orange);

    // Blocked: the numbers and the reason stay, nothing is offered to the report.
    fit.result->readiness.status = AnalysisReadinessStatus::blocked;
    // The earlier issues stay in the list and the new one goes last, which is why the check below
    // looks at the last block and not at a fixed index.
    fit.result->readiness.issues.push_back({AnalysisReadinessStatus::blocked, "A stratum holds a single PSU."});
    model = CompareMeansPresenter::weightedComparison(fit);
    EXPECT_EQ(model.tiles.size(), 8u);
    EXPECT_EQ(model.card->blocks.back().line.title, QStringLiteral("Blocked"));
    EXPECT_FALSE(model.item);

    // Nothing the engine could compare: one line, no tiles, no action bar.
    fit.result.reset();
    // The key is still filled in although the result is gone. The card has to be chosen from the
    // missing result alone, and the readiness set earlier goes with it.
    model = CompareMeansPresenter::weightedComparison(fit);
    EXPECT_TRUE(model.tiles.empty());
    EXPECT_FALSE(model.item);
    ASSERT_TRUE(model.card);
    EXPECT_EQ(model.card->title, QStringLiteral("Cannot compare"));
    EXPECT_EQ(model.card->tag, QStringLiteral("Check setup"));
    ASSERT_EQ(model.card->blocks.size(), 1u);
    EXPECT_EQ(model.card->blocks[0].line.title, QStringLiteral("Weighted comparison unavailable"));
    EXPECT_EQ(model.card->blocks[0].line.detail,
              QStringLiteral("Need two distinct groups with weighted, complete cases and a positive weight column."));
}

// ---- The Rao-Scott card ----

TEST(RaoScottCard, TilesSentenceAndTableFollowTheVarianceMethod) {
    const EvidenceCard card = NonparametricPresenter::raoScottResult(wtWorkedRaoScott(DesignVarianceMethod::taylorLinearization),
                                                                     QStringLiteral("region"), QStringLiteral("vote"), QStringLiteral("wt"));
    EXPECT_EQ(card.title, QStringLiteral("region x vote"));
    EXPECT_EQ(card.tag, QStringLiteral("Rao-Scott (design-based)"));
    // The p tile spells out "p = .008", unlike the comparison's tile, which shows the bare number.
    // In the table below the same value reads ".008*", so the two texts are not interchangeable.
    EXPECT_EQ(wtTileTexts(card),
              (QStringList{"Rao-Scott chi-sq|9.77|", "df|2|", "p|p = .008|", "Design effect|1.38|mean"}));
    ASSERT_TRUE(card.item);
    EXPECT_EQ(card.item->title, QStringLiteral("Rao-Scott chi-square: region x vote"));
    // The sentence gives both statistics, the corrected 9.77 and the Pearson 13.49 it was derived
    // from, so a reader can recover the mean design effect of 1.38 by division.
    EXPECT_EQ(card.item->apaSummary,
              QStringLiteral("A design-based Rao-Scott corrected chi-square test of independence examined region and vote (weight = "
                             "wt). Rao-Scott chi-square(2) = 9.77, p = .008; mean design effect = 1.38; uncorrected Pearson = "
                             "13.49; n = 191."));
    EXPECT_EQ(card.item->table->headers, (QStringList{"Association", "Rao-Scott chi-sq", "df", "p", "Deff"}));
    EXPECT_EQ(card.item->table->rows, (QList<QStringList>{{"region x vote", "9.77", "2", ".008*", "1.38"}}));
    EXPECT_EQ(card.item->table->note, QStringLiteral("Rao-Scott first-order correction (Taylor linearization); the Pearson statistic "
                                                     "is divided by the mean design effect."));
    EXPECT_EQ(card.item->caution, QStringLiteral("Design-based association under the declared weights and clusters, not causation."));

    const EvidenceCard naive = NonparametricPresenter::raoScottResult(wtWorkedRaoScott(DesignVarianceMethod::naiveWeighted),
                                                                      QStringLiteral("region"), QStringLiteral("vote"), QStringLiteral("wt"));
    EXPECT_EQ(naive.tag, QStringLiteral("Rao-Scott (weighted)"));
    EXPECT_TRUE(naive.item->apaSummary.startsWith(QStringLiteral(
        "A weighted Rao-Scott corrected chi-square test of independence examined region and vote (weight = wt; simple random "
        "sampling assumed, not design-based). Rao-Scott chi-square(2) = 9.77")));
    EXPECT_EQ(naive.item->table->note, QStringLiteral("Rao-Scott first-order correction (naive weighted variance); the Pearson statistic is "
                                                      "divided by the mean design effect. The variance assumes simple random sampling "
                                                      "and is not design-based."));
    // The caution is optional, and a missing one passes as well. The match is case-sensitive, so
    // it rules out the opening "Design-based" of the linearised caution but not a lower-case "not
    // design-based".
    EXPECT_FALSE(naive.item->caution.value_or(QString()).contains(QStringLiteral("Design-based")));
}

TEST(RaoScottCard, ReadinessLinesAndABlockedResultStagesNothing) {
    RaoScottResult r = wtWorkedRaoScott(DesignVarianceMethod::taylorLinearization);
    // Only the uncorrected statistic is made unusable. The sentence has to print "--" in that one
    // place and keep the rest, and a caution status still leaves the item available.
    r.pearsonChiSquare = std::numeric_limits<double>::quiet_NaN();
    r.readiness.status = AnalysisReadinessStatus::caution;
    r.readiness.issues = {{AnalysisReadinessStatus::caution, "Some expected cells are below 5."}};
    EvidenceCard card = NonparametricPresenter::raoScottResult(r, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("w"));
    EXPECT_TRUE(card.item->apaSummary.contains(QStringLiteral("; uncorrected Pearson = --; n = 191.")));
    std::vector<LineText> lines = wtLines(card);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].title, QStringLiteral("Caution"));
    EXPECT_EQ(lines[0].detail, QStringLiteral("Some expected cells are below 5."));
    EXPECT_TRUE(card.item);

    // Blocking removes the item but not the explanation: the caution issue is still in the list,
    // and the blocked one, added after it, must be the last line.
    r.readiness.status = AnalysisReadinessStatus::blocked;
    r.readiness.issues.push_back({AnalysisReadinessStatus::blocked, "Fewer than two PSUs."});
    card = NonparametricPresenter::raoScottResult(r, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("w"));
    EXPECT_EQ(wtLines(card).back().title, QStringLiteral("Blocked"));
    EXPECT_FALSE(card.item);
}

// ---- Through the window's state ----

TEST(WeightedTestsState, TheCardsAppearOnlyWhileWeightsApplyAndSayWhenNothingCanBeComputed) {
    // Six rows with each g and h combination present, so the two-by-two table has no empty cell.
    // Each stratum holds two clusters, c1 and c2 in s1, c3 and c4 in s2, which leaves
    // between-cluster variation to estimate from. The blank column is empty on every row.
    WtWindow w(QStringLiteral("w,blank,g,h,y,s,c\n1,,a,x,3,s1,c1\n2,,b,y,5,s1,c2\n1.5,,a,y,4,s2,c3\n2.5,,b,x,7,s2,c4\n"
                              "1,,a,x,2,s1,c1\n3,,b,y,6,s2,c3\n"));
    StudioState& st = *w.state;
    // Weights off: the chi-square view shows only the unweighted card (chooser, result).
    EXPECT_EQ(w.chiSquare(QStringLiteral("g"), QStringLiteral("h")).cards.size(), 2u);
    // Weights on but no weight column named: still unweighted.
    st.surveyWeightsActive.set(true);
    EXPECT_EQ(w.chiSquareNow().cards.size(), 2u);
    // A weight column: the Rao-Scott card stands above the unweighted one; without strata and
    // clusters the variance is the naive weighted one.
    st.svWeight.set(QStringLiteral("w"));
    EvidenceScreenModel model = w.chiSquareNow();
    // With weights applied the order is chooser, Rao-Scott, unweighted, so the unweighted card
    // moves from index 1 to index 2. The index checks below depend on the size being asserted
    // first.
    ASSERT_EQ(model.cards.size(), 3u);
    EXPECT_EQ(model.cards[1].title, QStringLiteral("g x h"));
    ASSERT_TRUE(model.cards[1].item);
    EXPECT_TRUE(model.cards[1].item->table->note.value_or(QString()).contains(QStringLiteral("(naive weighted variance)")));
    EXPECT_EQ(model.cards[2].tag, QStringLiteral("Chi-square"));
    // Strata and clusters: linearised.
    st.svStrata.set(QStringLiteral("s"));
    st.svCluster.set(QStringLiteral("c"));
    // Only the design changed since the last call, not the row or column choice. The new note
    // shows that strata and clusters are part of what identifies a kept result; otherwise the
    // naive one would be shown again.
    model = w.chiSquareNow();
    ASSERT_TRUE(model.cards[1].item);
    EXPECT_TRUE(model.cards[1].item->table->note.value_or(QString()).contains(QStringLiteral("(Taylor linearization)")));
    EXPECT_EQ(model.cards[1].tag, QStringLiteral("Rao-Scott (design-based)"));
    // The same field twice: no weighted card, the unweighted view warns.
    model = w.chiSquare(QStringLiteral("g"), QStringLiteral("g"));
    EXPECT_EQ(model.cards.size(), 2u);
    // A weight column blank on every row: one line says so, the unweighted card is unchanged.
    const EvidenceCard unweighted = w.chiSquare(QStringLiteral("g"), QStringLiteral("h")).cards[2];
    st.svWeight.set(QStringLiteral("blank"));
    model = w.chiSquareNow();
    ASSERT_EQ(model.cards.size(), 3u);
    EXPECT_FALSE(model.cards[1].item);
    ASSERT_EQ(wtLines(model.cards[1]).size(), 1u);
    EXPECT_EQ(wtLines(model.cards[1])[0].title, QStringLiteral("Rao-Scott test unavailable"));
    // The unweighted card was copied before the weight column changed, so this compares the state
    // before and after. A failing weighted test must not disturb the result below it.
    EXPECT_EQ(model.cards[2].title, unweighted.title);
    EXPECT_EQ(wtTileTexts(model.cards[2]), wtTileTexts(unweighted));

    // The compare-means t-test: the weighted comparison takes the unweighted results' place.
    st.svWeight.set(QStringLiteral("w"));
    CmResultModel compared = w.compare(QStringLiteral("y"), QStringLiteral("g"), QStringLiteral("a"), QStringLiteral("b"));
    // Eight tiles and no tabs mark the weighted view, and no tiles with some tabs the unweighted
    // one. Checking both ways round shows that the views replace each other and are never mixed.
    EXPECT_EQ(compared.tiles.size(), 8u);
    EXPECT_TRUE(compared.tabs.empty());
    st.surveyWeightsActive.set(false);
    compared = w.compareNow();
    EXPECT_TRUE(compared.tiles.empty());
    EXPECT_FALSE(compared.tabs.empty());
    // Every weight of one group missing: "Cannot compare", nothing to stage.
    st.surveyWeightsActive.set(true);
    st.svWeight.set(QStringLiteral("blank"));
    compared = w.compareNow();
    ASSERT_TRUE(compared.card);
    EXPECT_EQ(compared.card->title, QStringLiteral("Cannot compare"));
    EXPECT_FALSE(compared.item);
}

TEST(WeightedTestsState, ResultsAreKeptByChoicesAndDataAndLargeDataRunInTheBackground) {
    // The test keeps its own reference to the runner, because jobs finish only when it says so.
    // That makes the states between request and result observable.
    auto runner = std::make_shared<QueuedTaskRunner>();
    WtWindow w(QStringLiteral("w,g,h,y\n1,a,x,3\n2,b,y,5\n1.5,a,y,4\n2.5,b,x,7\n1,a,x,2\n3,b,y,6\n2,a,y,5\n1,b,x,4\n"), runner);
    StudioState& st = *w.state;
    st.wtBackgroundCells = 0;  // every weighted test goes to the runner
    w.design(QStringLiteral("w"), {}, {});
    EvidenceScreenModel model = w.chiSquare(QStringLiteral("g"), QStringLiteral("h"));
    // The unweighted test and the Rao-Scott test, each on the runner.
    ASSERT_EQ(runner->jobs.size(), 2u);
    EXPECT_TRUE(st.npRaoScottRunning());
    EXPECT_TRUE(st.npChiSquareRunning());
    // The card count is already three while both tests are pending, with a one-line placeholder in
    // each place. The layout therefore keeps its shape when the results arrive.
    ASSERT_EQ(model.cards.size(), 3u);
    EXPECT_EQ(wtLines(model.cards[1])[0].title, QStringLiteral("Computing the Rao-Scott test"));
    EXPECT_EQ(wtLines(model.cards[2])[0].title, QStringLiteral("Computing the chi-square test"));
    // Redrawing while they run starts nothing more.
    w.chiSquareNow();
    EXPECT_EQ(runner->jobs.size(), 2u);
    runner->finishAll();
    // These pointers are kept for their identity, not just their contents. Comparing them later,
    // along with an empty queue, shows that the stored fit itself was reused.
    const NpRaoScottFit* kept = st.npShownRaoScott();
    const NpChiSquareFit* keptUnweighted = st.npShownChiSquare();
    ASSERT_TRUE(kept && kept->result);
    ASSERT_TRUE(keptUnweighted && keptUnweighted->result);
    model = w.chiSquareNow();
    EXPECT_TRUE(model.cards[1].item);
    EXPECT_EQ(model.cards[2].tag, QStringLiteral("Chi-square"));
    // Choices away and back, and the weights switched off and on: the kept results, nothing computed.
    st.npColCat.set(QStringLiteral("y"));
    st.npColCat.set(QStringLiteral("h"));
    st.surveyWeightsActive.set(false);
    EXPECT_EQ(w.chiSquareNow().cards.size(), 2u);
    st.surveyWeightsActive.set(true);
    w.chiSquareNow();
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_EQ(st.npShownRaoScott(), kept);
    EXPECT_EQ(st.npShownChiSquare(), keptUnweighted);
    // An edit of the data: computed again.
    st.updateDatasetCell(0, 1, QStringLiteral("b"));
    // The old fits stop being shown as soon as the cell changes, before any refresh is requested,
    // so a result for the previous data cannot appear in between. The edit also stays in force for
    // the rest of this test.
    EXPECT_EQ(st.npShownRaoScott(), nullptr);
    EXPECT_EQ(st.npShownChiSquare(), nullptr);
    w.chiSquareNow();
    ASSERT_EQ(runner->jobs.size(), 2u);
    // A result whose choices moved on while it ran is dropped and the current ones computed.
    st.svWeight.set(QStringLiteral("y"));
    // Two calls finish exactly the two outdated jobs. Calling finishAll here could also run the
    // replacement job and hide the moment when nothing is shown.
    runner->finishNext();
    runner->finishNext();
    EXPECT_EQ(st.npShownRaoScott(), nullptr);
    // One job remains, not two: the unweighted test does not use the weight column, so its result
    // still holds and only the Rao-Scott test is run again. The test requests no refresh here.
    ASSERT_EQ(runner->jobs.size(), 1u);
    runner->finishAll();
    ASSERT_TRUE(st.npShownRaoScott());
    EXPECT_EQ(st.npShownRaoScott()->key.design.weight, QStringLiteral("y"));

    // The weighted comparison runs the same way; Cancel goes back to the set-up card.
    st.svWeight.set(QStringLiteral("w"));
    st.cmBackgroundCells = 1'000'000;  // the unweighted t-test at once
    w.compare(QStringLiteral("y"), QStringLiteral("g"), QStringLiteral("a"), QStringLiteral("b"));
    // A single job shows that the two thresholds are separate: the raised one lets the unweighted
    // t-test run at once, while the weighted comparison still follows wtBackgroundCells, set to 0
    // above.
    ASSERT_EQ(runner->jobs.size(), 1u);
    EXPECT_TRUE(st.cmWeightedRunning());
    EXPECT_EQ(CompareMeansPresenter::present(st).card->title, QStringLiteral("Computing"));
    runner->finishAll();
    ASSERT_TRUE(st.cmShownWeighted());
    EXPECT_EQ(w.compareNow().tiles.size(), 8u);
}

// ---- Against R's survey package ----

struct WtCompareCase {
    // The key names the row of the reference file and also labels failures. An empty strata or
    // cluster string means that part is not declared, and method is the text the table note must
    // contain.
    const char* key;
    std::string path;
    const char* strata;
    const char* cluster;
    const char* weight;
    const char* outcome;
    const char* grouping;
    const char* g1;
    const char* g2;
    const char* method;
};

TEST(WeightedTestsState, TheWeightedComparisonAgreesWithTheSurveyPackage) {
    const std::string sim = std::string(ZENTRA_FIXTURES_DIR) + "/survey/sim_twostage.csv";
    // Between them the cases cover clusters without strata, strata without clusters, and both
    // together. Each gets a fresh window, so no design or kept fit carries over.
    const WtCompareCase cases[] = {
        {"clus_ttest_api00_schwide", wtFixtureDir + "apiclus1.csv", "", "dnum", "pw", "api00", "schwide", "0", "1", "Taylor linearization"},
        {"strat_ttest_api00_schwide", wtFixtureDir + "apistrat.csv", "stype", "", "pw", "api00", "schwide", "0", "1", "Taylor linearization"},
        {"sim_ttest_y_grp", sim, "stratum", "psu", "w", "y", "grp", "a", "b", "Taylor linearization"},
    };
    for (const WtCompareCase& c : cases) {
        SCOPED_TRACE(c.key);
        WtWindow w(c.path);
        w.design(QString::fromLatin1(c.weight), QString::fromLatin1(c.strata), QString::fromLatin1(c.cluster));
        const CmResultModel model = w.compare(QString::fromLatin1(c.outcome), QString::fromLatin1(c.grouping), QString::fromLatin1(c.g1),
                                              QString::fromLatin1(c.g2));
        const CmWeightedFit* fit = w.state->cmShownWeighted();
        ASSERT_TRUE(fit && fit->result);
        const SurveyMeansComparison& r = *fit->result;
        // mean1 mean2 difference se t df p lower upper n1 n2
        const std::vector<double> ref = wtReference(c.key);
        const double got[] = {r.mean1, r.mean2, r.difference, r.standardError, r.t, static_cast<double>(r.designDegreesOfFreedom),
                              r.pValue, r.lowerBound, r.upperBound, static_cast<double>(r.n1), static_cast<double>(r.n2)};
        // The tolerance is relative for values above 1 and absolute below. A mean of 608 may
        // differ by about 0.0006, a p of .056 by 0.000001, and a reference near zero does not
        // demand an impossible match.
        for (std::size_t i = 0; i < 11; ++i) EXPECT_NEAR(got[i], ref[i], 1e-6 * std::max(1.0, std::fabs(ref[i]))) << i;
        // The window shows them rounded from the same numbers.
        ASSERT_EQ(model.tiles.size(), 8u);
        // The expected text is built from the reference value, not from the fit, so an error in
        // either the computation or the display shows up. Indexes follow the order given above: 3
        // is the standard error, 7 and 8 the interval bounds.
        EXPECT_EQ(model.tiles[0].value, cmFmt(ref[0], 2));
        EXPECT_EQ(model.tiles[3].value, cmFmt(ref[3], 3));
        EXPECT_EQ(model.tiles[7].value, QStringLiteral("[") + cmFmt(ref[7], 2) + QStringLiteral(", ") + cmFmt(ref[8], 2) + QStringLiteral("]"));
        ASSERT_TRUE(model.item);
        EXPECT_TRUE(model.item->table->note.value_or(QString()).contains(QString::fromLatin1(c.method)));
    }

    // The cluster sample's tiles as R's figures round (608.043, 649.363, 41.319, SE 19.7889,
    // t 2.0880, 14 df, p 0.05555, CI -1.1239 to 83.762).
    WtWindow w(wtFixtureDir + "apiclus1.csv");
    w.design(QStringLiteral("pw"), {}, QStringLiteral("dnum"));
    const CmResultModel model = w.compare(QStringLiteral("api00"), QStringLiteral("schwide"), QStringLiteral("0"), QStringLiteral("1"));
    // The detail "1 - 0" is made of group labels, the schwide values, not a sum. The 14 df are the
    // 15 districts less one, with the whole sample counted as a single stratum.
    EXPECT_EQ(wtTileTexts(model.tiles),
              (QStringList{"Weighted mean 0|608.04|n = 23", "Weighted mean 1|649.36|n = 160", "Difference|41.32|1 - 0",
                           "Std. error|19.789|design-based", "t|2.09|Wald", "Design df|14|PSUs - strata", "p|.056|two-tailed",
                           QStringLiteral("95% CI|[-1.12, 83.76]|of difference")}));
}

TEST(WeightedTestsState, TheRaoScottCardAgreesWithTheSurveyPackage) {
    const std::string sim = std::string(ZENTRA_FIXTURES_DIR) + "/survey/sim_twostage.csv";
    struct Case {
        const char* key;
        std::string path;
        const char* strata;
        const char* cluster;
        const char* weight;
        const char* row;
        const char* column;
    };
    const Case cases[] = {
        {"clus_raoscott_stype_schwide", wtFixtureDir + "apiclus1.csv", "", "dnum", "pw", "stype", "schwide"},
        {"sim_raoscott_rowv_colv", sim, "stratum", "psu", "w", "rowv", "colv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        WtWindow w(c.path);
        w.design(QString::fromLatin1(c.weight), QString::fromLatin1(c.strata), QString::fromLatin1(c.cluster));
        const EvidenceScreenModel model = w.chiSquare(QString::fromLatin1(c.row), QString::fromLatin1(c.column));
        const NpRaoScottFit* fit = w.state->npShownRaoScott();
        ASSERT_TRUE(fit && fit->result);
        const RaoScottResult& r = *fit->result;
        // pearson corrected meanDesignEffect df p n
        const std::vector<double> ref = wtReference(c.key);
        // These tolerances are purely relative, with no floor as in the comparison test, so a
        // reference value of zero would demand an exact match. The df and the sample size are
        // whole numbers and are compared exactly.
        EXPECT_NEAR(r.pearsonChiSquare, ref[0], 1e-6 * ref[0]);
        EXPECT_NEAR(r.correctedChiSquare, ref[1], 1e-6 * ref[1]);
        EXPECT_NEAR(r.meanDesignEffect, ref[2], 1e-6 * ref[2]);
        EXPECT_EQ(r.degreesOfFreedom, static_cast<std::int64_t>(ref[3]));
        EXPECT_NEAR(r.pValue, ref[4], 1e-6 * ref[4]);
        EXPECT_EQ(r.validN, static_cast<std::int64_t>(ref[5]));
        ASSERT_EQ(model.cards.size(), 3u);
        EXPECT_EQ(wtTileTexts(model.cards[1]).first(), QStringLiteral("Rao-Scott chi-sq|") + famN(ref[1], 2) + QStringLiteral("|"));
    }

    // Equal weights without clusters: the correction is svychisq's own, and so are the
    // Pearson statistic and p (svychisq(~rowv + colv, statistic = "Chisq"): 10.5645, p 0.005224).
    QFile file(QString::fromStdString(sim));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Adds a constant weight column by extending each line of text, the header first and then the
    // rows from index 1. Empty lines were dropped in the split; a kept one would turn into an
    // extra row holding only a weight.
    QString csv = lines.front() + QStringLiteral(",\"one\"\n");
    for (qsizetype i = 1; i < lines.size(); ++i) csv += lines[i] + QStringLiteral(",1\n");
    WtWindow w(csv);
    w.design(QStringLiteral("one"), {}, {});
    const EvidenceScreenModel model = w.chiSquare(QStringLiteral("rowv"), QStringLiteral("colv"));
    const NpRaoScottFit* fit = w.state->npShownRaoScott();
    ASSERT_TRUE(fit && fit->result);
    const std::vector<double> svychisq = wtReference("equal_svychisq_rowv_colv");
    EXPECT_NEAR(fit->result->pearsonChiSquare, svychisq[0], 1e-6 * svychisq[0]);
    EXPECT_NEAR(fit->result->pValue, svychisq[1], 1e-6 * svychisq[1]);
    // Without strata and clusters the naive method is chosen even though a weight is declared, so
    // the card's tag has to say weighted and not design-based.
    EXPECT_EQ(fit->result->varianceMethod, DesignVarianceMethod::naiveWeighted);
    EXPECT_EQ(model.cards[1].tag, QStringLiteral("Rao-Scott (weighted)"));
}

}  // namespace zentra::weighted_tests_presenter_test
