// The weighted cards of the Descriptives, Correlation and Regression screens without a display:
// their tiles, sentences, interval and p texts (the design-based wording only for a design-based
// variance), the one-line cards of what cannot be computed, the fits kept by choices and data and
// computed on the runner when large, and the numbers of a stratified, a cluster and a stratified
// cluster sample of the api data against R's survey package (tools/weighted_cards_reference.R:
// svymean, svytotal, svyvar with cov2cor and the delta method, svyglm; frequency-weight SD,
// median and skewness by hand).

#include "app/review/review_inference.h"
#include "app/state/weighted_tests_fit.h"
#include "core/survey/survey_categorical.h"
#include "app/state/screens/compare_means_presenter.h"
#include "app/state/screens/nonparametric_presenter.h"
#include "app/state/screens/survey_presenter.h"
#include "app/state/screens/weighted_cards_presenter.h"
#include "app/state/studio_state.h"
#include "app/state/weighted_cards_fit.h"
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
#include <limits>
#include <map>
#include <sstream>

namespace zentra::weighted_cards_presenter_test {

using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;
namespace WP = WeightedCardsPresenter;

// The path ends in a slash because file names are appended to it directly, both the reference text
// file and the CSV samples. ZENTRA_FIXTURES_DIR must be a string literal supplied by the build for
// this to compile.
const std::string wcFixtureDir = std::string(ZENTRA_FIXTURES_DIR) + "/screens/survey/";
// Stands for a p value that could not be computed. The tests expect it to print as "--", never as
// a number.
const double wcNaN = std::numeric_limits<double>::quiet_NaN();

// Gives the numbers kept under one key, in the order they stand in the reference file. Callers
// pick them by position without looking at the size, so a key's row must hold at least as many
// numbers as its test reads, in the same order.
std::vector<double> wcReference(const std::string& key) { return test::referenceValues(wcFixtureDir + "weighted_cards_reference.txt", key); }

// The tolerance is relative for large values and absolute for small ones: a wanted total of 500000
// may be off by 0.5, while a wanted 0.059 may be off by 0.000001, since the scale does not drop
// below 1. A NaN result fails, because no comparison with NaN holds. The failure is reported here
// and not at the caller, so the SCOPED_TRACE of the calling test is what tells the design.
void wcNear(double got, double want) { EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::abs(want))); }

// Flattens each tile to "title | value | detail", so that one list comparison checks texts, order
// and number of tiles together and a failure prints readable lines. The symbol is left out and
// needs its own check.
QStringList wcTileTexts(const std::vector<TileText>& tiles) {
    QStringList out;
    for (const TileText& t : tiles) out << t.title + QStringLiteral(" | ") + t.value + QStringLiteral(" | ") + t.detail;
    return out;
}

// ---- Descriptives ----

WdFit wdExample(DesignVarianceMethod method) {
    // Numbers are set by hand so that rounding shows in the texts: 52.346 must print as 52.35,
    // 266.74 as 266.7 and 9.876 as 9.88. Readiness keeps its default, which the first test expects
    // to give no caution line. Tests that need a gap or a caution change the returned copy.
    WeightedEstimate e;
    e.estimate = 52.346;
    e.standardError = 1.2;
    e.confidenceIntervalLower = 49.9;
    e.confidenceIntervalUpper = 54.7;
    e.confidenceLevel = 0.95;
    e.designDegreesOfFreedom = 29;
    e.varianceMethod = method;
    e.sumOfWeights = 10234.6;
    e.validN = 480;
    e.totalN = 500;
    e.effectiveSampleSize = 266.74;
    e.designEffect = 1.8;
    WdFit fit;
    fit.mean = e;
    // A copy of the mean with another estimate, so it still carries the mean's standard error and
    // interval. Only its estimate is meaningful as a total in these tests.
    WeightedEstimate total = e;
    total.estimate = 535741.26;
    fit.total = total;
    fit.standardDeviation = 9.876;
    fit.median = 51.5;
    fit.skewness = -0.314;
    return fit;
}

// Pins the complete wording for the richest case, where every optional value is present and strata
// and clusters are declared. The following tests take one part away or change one status and check
// what differs.
TEST(WeightedDescriptivesCard, TilesSentenceAndTableOfADesignBasedMean) {
    const WdFit fit = wdExample(DesignVarianceMethod::taylorLinearization);
    // The three design names are weight, strata and cluster, in that order. The table note shows
    // it: region becomes "Stratified by" and school "Clustered by". Swapping the last two would
    // still compile, as they are all strings.
    const WeightedCardModel card = WP::descriptivesCard(&fit, QStringLiteral("score"), {QStringLiteral("wt"), QStringLiteral("region"), QStringLiteral("school")});
    EXPECT_EQ(card.title, QStringLiteral("Weighted estimates"));
    EXPECT_EQ(card.tag, QStringLiteral("Design-based · weight = wt"));
    // The order matters beyond this test, since the naive case below reads tiles 1, 2, 3, 6 and 10
    // by position. Estimates have two decimals, while the total, the sum of weights and the
    // effective n have one, so 535741.26 prints as 535741.3. The interval on a tile is joined by a
    // dash, unlike the bracketed form in the sentence and table.
    EXPECT_EQ(wcTileTexts(card.tiles), (QStringList{
                                           QStringLiteral("Weighted mean | 52.35 | score"),
                                           QStringLiteral("Std. error | 1.20 | design-based"),
                                           QStringLiteral("95% CI | 49.90–54.70 | design-based"),
                                           QStringLiteral("Weighted median | 51.50 | population"),
                                           QStringLiteral("Weighted SD | 9.88 | spread"),
                                           QStringLiteral("Weighted skew | -0.31 | shape"),
                                           QStringLiteral("Population total | 535741.3 | weighted sum"),
                                           QStringLiteral("Sum of weights | 10234.6 | population size"),
                                           QStringLiteral("Valid n | 480 | of 500"),
                                           QStringLiteral("Effective n | 266.7 | Kish"),
                                           QStringLiteral("Design effect | 1.80 | vs. weights only"),
                                       }));
    EXPECT_TRUE(card.lines.empty());
    // An ASSERT, because the lines below dereference both the item and its table. The item is
    // tested first, so a missing one ends the test without being dereferenced.
    ASSERT_TRUE(card.item && card.item->table);
    EXPECT_EQ(card.item->title, QStringLiteral("Weighted descriptives: score"));
    EXPECT_EQ(card.item->apaSummary,
              QStringLiteral("The design-based weighted mean of score was 52.35 (SE = 1.20, 95% CI [49.90, 54.70]), over 480 cases with a "
                             "summed weight of 10234.6. Variance: Taylor linearization, design df = 29."));
    // A reference into the card, so the card must stay alive and unchanged while the rows are
    // read.
    const ReportTable& table = *card.item->table;
    // The report table has eight rows against eleven tiles, so positions do not carry over from
    // one to the other: the population total is tile 6 but row 3, and the design effect is tile 10
    // but row 7.
    EXPECT_EQ(table.rows.size(), 8);
    EXPECT_EQ(table.rows[2], (QStringList{QStringLiteral("95% CI"), QStringLiteral("[49.90, 54.70]")}));
    EXPECT_EQ(table.rows[3], (QStringList{QStringLiteral("Population total"), QStringLiteral("535741.3")}));
    EXPECT_EQ(table.rows[7], (QStringList{QStringLiteral("Design effect (vs. weights only)"), QStringLiteral("1.80")}));
    EXPECT_EQ(table.note, QStringLiteral("Design-based estimate using Taylor linearization. Stratified by region. Clustered by school."));
    EXPECT_EQ(card.item->caution, QStringLiteral("Weighted estimates require correctly specified weights, strata, and clusters; "
                                                 "misspecification biases the standard errors."));
}

// With the naive variance the tag, the tile details, the sentence and the note must all drop the
// design-based claim, although the numbers are those of the previous test. The same fit is also
// used to check what missing values look like.
TEST(WeightedDescriptivesCard, ANaiveWeightedMeanIsNotCalledDesignBased) {
    WdFit fit = wdExample(DesignVarianceMethod::naiveWeighted);
    // The interval's title is derived from the level: 0.9 gives "90% CI" on the tile, in the
    // sentence and in the table. The limits themselves stay as set, since the presenter formats
    // them and does not compute them again.
    fit.mean->confidenceLevel = 0.9;
    // Emptied optionals must leave their tile and row in place with "--" as the value. If a tile
    // were dropped instead, those after it would move up and the positions checked below would
    // mean something else.
    fit.total.reset();
    fit.median.reset();
    fit.mean->designEffect.reset();
    const WeightedCardModel card = WP::descriptivesCard(&fit, QStringLiteral("score"), {QStringLiteral("wt"), {}, {}});
    EXPECT_EQ(card.tag, QStringLiteral("Weighted · weight = wt"));
    EXPECT_EQ(card.tiles[1].detail, QStringLiteral("assumes simple random sampling"));
    EXPECT_EQ(card.tiles[2].title, QStringLiteral("90% CI"));
    EXPECT_EQ(card.tiles[3].value, QStringLiteral("--"));
    EXPECT_EQ(card.tiles[6].value, QStringLiteral("--"));
    EXPECT_EQ(card.tiles[10].value, QStringLiteral("--"));
    ASSERT_TRUE(card.item && card.item->table);
    // The design df still appears in the sentence of a naive variance; what changes is the
    // opening, without "design-based", and the variance text, which says outright that simple
    // random sampling is assumed.
    EXPECT_EQ(card.item->apaSummary,
              QStringLiteral("The weighted mean of score was 52.35 (SE = 1.20, 90% CI [49.90, 54.70]), over 480 cases with a summed weight "
                             "of 10234.6. Variance: naive weighted variance (simple random sampling assumed, not design-based), design df = 29."));
    EXPECT_EQ(card.item->table->rows[2][0], QStringLiteral("90% CI"));
    EXPECT_EQ(card.item->table->rows[3][1], QStringLiteral("--"));
    EXPECT_EQ(card.item->table->rows[7][1], QStringLiteral("--"));
    EXPECT_EQ(card.item->table->note, QStringLiteral("Weighted estimate using naive weighted variance; the variance assumes simple random sampling "
                                                     "and is not design-based."));
}

// One fit is taken through the states of the card: usable with a caution, blocked, without any
// estimate, and not there yet. The first still gives numbers and a report item; the other three
// must give no item, so nothing unusable can be added to a report.
TEST(WeightedDescriptivesCard, CautionsShowAndWhatCannotBeComputedSaysSoInOneLine) {
    WdFit fit = wdExample(DesignVarianceMethod::taylorLinearization);
    fit.mean->readiness.status = AnalysisReadinessStatus::caution;
    // Two issues but one expected line: the issue whose own status is ready is not shown, even
    // though the fit as a whole is at caution.
    fit.mean->readiness.issues = {{AnalysisReadinessStatus::ready, "fine"},
                                  {AnalysisReadinessStatus::caution, "Design degrees of freedom is 4."}};
    WeightedCardModel card = WP::descriptivesCard(&fit, QStringLiteral("score"), {QStringLiteral("wt"), {}, {}});
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].title, QStringLiteral("Caution"));
    EXPECT_EQ(card.lines[0].detail, QStringLiteral("Design degrees of freedom is 4."));
    EXPECT_TRUE(card.item);

    // The estimates from the example are still in the fit, so this shows that the blocked status
    // alone withholds tiles and report item. Presence of a mean is not enough to show it.
    fit.mean->readiness.status = AnalysisReadinessStatus::blocked;
    fit.mean->readiness.issues = {{AnalysisReadinessStatus::blocked, "No complete case."}};
    card = WP::descriptivesCard(&fit, QStringLiteral("score"), {QStringLiteral("wt"), {}, {}});
    EXPECT_TRUE(card.tiles.empty());
    EXPECT_FALSE(card.item);
    // The first line is a sentence for the user that names the variable; the issue that caused the
    // block follows it under the title "Blocked".
    ASSERT_EQ(card.lines.size(), 2u);
    EXPECT_EQ(card.lines[0].title, QStringLiteral("Cannot weight this variable"));
    EXPECT_EQ(card.lines[0].detail, QStringLiteral("No usable cases after listwise deletion across score and the survey design columns."));
    EXPECT_EQ(card.lines[1].title, QStringLiteral("Blocked"));

    // A fit that exists but holds no estimate means the computation ran and gave nothing, so the
    // card says it cannot compute. It must not be confused with the null pointer below.
    const WdFit nothing;
    card = WP::descriptivesCard(&nothing, QStringLiteral("score"), {QStringLiteral("wt"), {}, {}});
    EXPECT_EQ(card.title, QStringLiteral("Weighted estimates"));
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].title, QStringLiteral("Cannot compute weighted estimates"));
    EXPECT_FALSE(card.item);

    // A null fit means there is no result to show yet, hence the tag "Working" in place of an
    // error. This is the state a card is in while a large fit is still on the runner, when the
    // state's lookup returns null.
    card = WP::descriptivesCard(nullptr, QStringLiteral("score"), {QStringLiteral("wt"), {}, {}});
    EXPECT_EQ(card.tag, QStringLiteral("Working"));
    EXPECT_FALSE(card.item);
}

// ---- Correlation ----

WcorrFit wcorrExample(double p, DesignVarianceMethod method) {
    // The p value and the variance method are parameters because they decide the texts under test.
    // The p is set freely and need not agree with r and its standard error, as the presenter
    // prints it as given.
    SurveyCorrelationResult r;
    r.r = 0.1349;
    r.standardError = 0.0912;
    r.pValue = p;
    r.lowerBound = -0.05;
    r.upperBound = 0.31;
    r.designDegreesOfFreedom = 28;
    r.validN = 412;
    r.varianceMethod = method;
    WcorrFit fit;
    fit.result = r;
    return fit;
}

// Goes through the p texts first, with the variance fixed, and then through the three variance
// methods with p fixed at 0.2, so a failure points to one of the two.
TEST(WeightedCorrelationCard, PTextsIntervalAndWordingFollowTheVarianceMethod) {
    // The tile and the table show the bare text, the sentence puts the letter p before it, so each
    // case states both forms.
    struct Case {
        double p;
        const char* tile;
        const char* apa;
    };
    // The limit is strict: 0.0004 prints as "< .001", but exactly 0.001 prints as ".001". Three
    // decimals are always written, so 0.2 becomes ".200". For NaN the sentence reads "p --",
    // without an equals sign.
    const Case cases[] = {{0.0004, "< .001", "p < .001"}, {0.001, ".001", "p = .001"}, {0.2, ".200", "p = .200"}, {wcNaN, "--", "p --"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        const WcorrFit fit = wcorrExample(c.p, DesignVarianceMethod::taylorLinearization);
        const WeightedCardModel card = WP::correlationCard(&fit, QStringLiteral("x"), QStringLiteral("y"), {QStringLiteral("wt"), {}, {}});
        EXPECT_EQ(card.tiles[3].value, QString::fromUtf8(c.tile));
        ASSERT_TRUE(card.item && card.item->table);
        EXPECT_EQ(card.item->table->rows[4][1], QString::fromUtf8(c.tile));
        // The text before and after the p is part of the search, so a p of ".001" cannot be
        // satisfied by a longer or differently placed text, and the sample size must follow
        // directly.
        EXPECT_TRUE(card.item->apaSummary.contains(QStringLiteral(", ") + QString::fromUtf8(c.apa) + QStringLiteral(". n = 412.")))
            << card.item->apaSummary.toStdString();
    }

    const WcorrFit taylor = wcorrExample(0.2, DesignVarianceMethod::taylorLinearization);
    WeightedCardModel card = WP::correlationCard(&taylor, QStringLiteral("x"), QStringLiteral("y"), {QStringLiteral("wt"), {}, {}});
    EXPECT_EQ(card.title, QStringLiteral("Weighted Pearson r"));
    EXPECT_EQ(card.tag, QStringLiteral("Design-based · Taylor"));
    // r, its interval and its standard error are bounded by 1: no leading zero on the tile, in the
    // sentence or in the report's row.
    EXPECT_EQ(wcTileTexts(card.tiles), (QStringList{QStringLiteral("Weighted r | .135 | x, y"),
                                                    QStringLiteral("Std. error | .091 | design-based"),
                                                    QStringLiteral("95% CI | [-.050, .310] | Fisher z"), QStringLiteral("p | .200 | df 28")}));
    EXPECT_EQ(card.item->table->rows[1], (QStringList{QStringLiteral("SE"), QStringLiteral(".091")}));
    EXPECT_EQ(card.item->table->rows[2][1], QStringLiteral("[-.050, .310]"));
    EXPECT_EQ(card.item->apaSummary, QStringLiteral("Design-based weighted Pearson correlation between x and y (weight = wt): r = .135 "
                                                    "(SE = .091, 95% CI [-.050, .310]), design df = 28, p = .200. n = 412."));
    // The first line of a correlation card explains the method even when there is nothing to warn
    // about, so cautions come after it. The descriptives card differs: it has no lines at all when
    // there are no cautions.
    EXPECT_EQ(card.lines[0].detail,
              QStringLiteral("Population correlation under the declared design. Standard error is design-based (Taylor linearization); CI "
                             "uses Fisher's z on the design df. The unweighted coefficients below are sample-only."));
    EXPECT_EQ(card.item->table->note, QStringLiteral("Design-based weighted correlation (Taylor linearization); Fisher-z interval."));

    // Replicate weights are design-based but not Taylor, so the card keeps the claim and changes
    // the name of the method. The naive case below shares the word "robust" in its tag; only the
    // first half of the tag tells the two apart.
    const WcorrFit replicate = wcorrExample(0.2, DesignVarianceMethod::replicateWeights);
    card = WP::correlationCard(&replicate, QStringLiteral("x"), QStringLiteral("y"), {QStringLiteral("wt"), {}, {}});
    EXPECT_EQ(card.tag, QStringLiteral("Design-based · robust"));
    EXPECT_TRUE(card.lines[0].detail.contains(QStringLiteral("design-based (weighted robust)")));
    EXPECT_EQ(card.item->table->note, QStringLiteral("Design-based weighted correlation (replicate weights); Fisher-z interval."));

    const WcorrFit naive = wcorrExample(0.2, DesignVarianceMethod::naiveWeighted);
    card = WP::correlationCard(&naive, QStringLiteral("x"), QStringLiteral("y"), {QStringLiteral("wt"), {}, {}});
    EXPECT_EQ(card.tag, QStringLiteral("Weighted · robust"));
    EXPECT_EQ(card.tiles[1].detail, QStringLiteral("assumes simple random sampling"));
    // The first letter is left off so that one case-sensitive search finds both "Design-based" and
    // "design-based". This holds for the sentence only: the note of the same card contains "not
    // design-based" on purpose.
    EXPECT_FALSE(card.item->apaSummary.contains(QStringLiteral("esign-based")));
    EXPECT_TRUE(card.item->apaSummary.startsWith(QStringLiteral("Weighted Pearson correlation between x and y")));
    EXPECT_EQ(card.item->table->note,
              QStringLiteral("Weighted correlation (naive weighted variance; simple random sampling assumed, not design-based); Fisher-z interval."));
}

// Covers the two ends of the correlation card: a result with a warning keeps its numbers, while a
// fit without a result gives a card with another title, one line of advice and no tiles or report
// item.
TEST(WeightedCorrelationCard, CautionsShowAndAnEmptyResultGivesTheUnavailableCard) {
    WcorrFit fit = wcorrExample(0.2, DesignVarianceMethod::taylorLinearization);
    fit.result->readiness.status = AnalysisReadinessStatus::caution;
    fit.result->readiness.issues = {{AnalysisReadinessStatus::caution, "Only 12 PSUs."}};
    WeightedCardModel card = WP::correlationCard(&fit, QStringLiteral("x"), QStringLiteral("y"), {QStringLiteral("wt"), {}, {}});
    // Two lines for one issue, because the explanation of the method takes index 0 and the caution
    // goes to index 1.
    ASSERT_EQ(card.lines.size(), 2u);
    EXPECT_EQ(card.lines[1].title, QStringLiteral("Caution"));
    EXPECT_EQ(card.lines[1].detail, QStringLiteral("Only 12 PSUs."));

    // The fit is present but its result is empty, which is how a failed correlation arrives here.
    // The message states the minimum the user must provide, three complete cases and variance in
    // both fields.
    const WcorrFit nothing;
    card = WP::correlationCard(&nothing, QStringLiteral("x"), QStringLiteral("y"), {QStringLiteral("wt"), {}, {}});
    EXPECT_EQ(card.title, QStringLiteral("Weighted r unavailable"));
    EXPECT_EQ(card.tag, QStringLiteral("Check setup"));
    EXPECT_TRUE(card.tiles.empty());
    EXPECT_FALSE(card.item);
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].detail, QStringLiteral("Need at least 3 weighted complete cases with non-zero variance in both fields."));
}

// ---- Regression ----

SurveyRegressionResult wregLinear(double p, DesignVarianceMethod method) {
    // A linear result with a single predictor and no intercept, so row 0 is the predictor. The
    // values fit together, t being 0.5 / 0.1 = 5, except for the p, which is passed in so that its
    // text can be varied alone.
    SurveyRegressionResult r;
    RegressionCoefficient c;
    c.name = "x";
    c.estimate = 0.5;
    c.standardError = 0.1;
    c.t = 5;
    c.pValue = p;
    c.lowerBound = 0.3;
    c.upperBound = 0.7;
    r.coefficients = {c};
    r.validN = 200;
    r.totalN = 210;
    r.sumOfWeights = 6194.4;
    r.designDegreesOfFreedom = 197;
    r.weightedRSquared = 0.0591;
    r.varianceMethod = method;
    return r;
}

TEST(WeightedRegressionBlock, PTextsOnScreenAndInTheReport) {
    // The screen and the report format the same p differently, so each case holds one text for
    // each.
    struct Case {
        double p;
        const char* screen;
        const char* report;
    };
    // The screen puts "= " before a p that is not below the limit, the report does not. The limit
    // is applied before rounding: 0.0009 would round to .001 but prints as "< .001". At the other
    // end 0.9996 rounds up to 1.000 and keeps its leading digit. NaN gives "--" in both, with no
    // equals sign.
    const Case cases[] = {{0.0009, "< .001", "< .001"}, {0.001, "= .001", ".001"}, {0.034, "= .034", ".034"},
                          {0.9996, "= 1.000", "1.000"}, {wcNaN, "--", "--"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const RegressionResultBlock block =
            WP::regressionBlock(RegressionModel::linear, QStringLiteral("y"), {QStringLiteral("x")}, {QStringLiteral("wt"), {}, {}},
                                wregLinear(c.p, DesignVarianceMethod::taylorLinearization));
        // The p is in column 4 on screen, after term, B, SE and t. In the report it is in column
        // 5, as the two limits of the interval stand there in place of t.
        EXPECT_EQ(block.rows[0][4], QString::fromUtf8(c.screen));
        ASSERT_TRUE(block.item && block.item->table);
        EXPECT_EQ(block.item->table->rows[0][5], QString::fromUtf8(c.report));
    }
}

// Pins every text of the linear block for a Taylor variance and then repeats the parts that must
// change for a naive one, with the same coefficients in both.
TEST(WeightedRegressionBlock, TheLinearModelsTilesCardsAndFinding) {
    RegressionResultBlock block = WP::regressionBlock(RegressionModel::linear, QStringLiteral("y"), {QStringLiteral("x")},
                                                      {QStringLiteral("wt"), QStringLiteral("s"), {}},
                                                      wregLinear(0.034, DesignVarianceMethod::taylorLinearization));
    // R squared is bounded by 1 and loses its leading zero, and the sum of weights is printed
    // without decimals here, 6194.4 as 6194, where the descriptives card keeps one.
    EXPECT_EQ(wcTileTexts(block.tiles), (QStringList{QStringLiteral("Weighted R2 | .059 | descriptive"),
                                                     QStringLiteral("Design df | 197 | PSUs - strata"), QStringLiteral("Valid n | 200 | of 210"),
                                                     QStringLiteral("Sum of weights | 6194 | population")}));
    EXPECT_EQ(block.headers, (QStringList{"Term", "B", "SE", "t", "p"}));
    EXPECT_EQ(block.rows[0], (QStringList{"x", "0.500", "0.100", "5.00", "= .034"}));
    ASSERT_TRUE(block.standardErrorCard);
    EXPECT_EQ(block.standardErrorCard->title, QStringLiteral("Design-based standard errors"));
    EXPECT_EQ(block.standardErrorCard->tag, QStringLiteral("Taylor linearization"));
    EXPECT_EQ(block.standardErrorCard->line.title, QStringLiteral("Weighted least squares with wt"));
    EXPECT_EQ(block.standardErrorCard->line.detail,
              QStringLiteral("Coefficients are weighted least squares; standard errors use the design-based Taylor sandwich (stratified "
                             "between-PSU). This matches the survey-regression approach, not unweighted OLS."));
    EXPECT_EQ(block.readinessTag, QStringLiteral("Ready"));
    ASSERT_TRUE(block.item && block.item->table);
    EXPECT_EQ(block.item->title, QStringLiteral("Weighted Linear Regression: y"));
    // The sentence takes the degrees of freedom of the t from the design df, 197, and not from the
    // number of cases, 200. It also gives the predictor's statistic and p, which the packet later
    // reads back from this text.
    EXPECT_EQ(block.item->apaSummary, QStringLiteral("Design-based weighted linear regression of y on x (weight = wt): weighted R² = .059, "
                                                     "design df = 197, n = 200. x: B = 0.500, t(197) = 5.00, p = .034. Standard errors are "
                                                     "design-based (Taylor linearization)."));
    // Every tile has its icon.
    for (const TileText& tile : block.tiles) EXPECT_FALSE(tile.symbol.isEmpty()) << tile.title.toStdString();
    EXPECT_EQ(block.item->table->rows[0], (QStringList{"x", "0.500", "0.100", "0.300", "0.700", ".034"}));
    // The spans must add up to the number of columns in a row: 1 + 1 + 1 + 2 + 1 = 6. The
    // interval's header lies over the lower and upper limits, columns 3 and 4; the empty ones only
    // fill the space.
    EXPECT_EQ(block.item->table->groupHeaders,
              (QList<ReportGroupHeader>{{QString(), 1}, {QString(), 1}, {QString(), 1}, {QStringLiteral("95% CI"), 2}, {QString(), 1}}));
    EXPECT_EQ(block.item->table->note, QStringLiteral("Design-based SEs (Taylor linearization); design df = 197. CI = confidence interval; "
                                                      "LL = lower limit; UL = upper limit."));

    // Same coefficients, naive variance: the card title, the tag, the end of the explanation and
    // the sentence change, while the numbers quoted in the sentence stay the same.
    block = WP::regressionBlock(RegressionModel::linear, QStringLiteral("y"), {QStringLiteral("x")}, {QStringLiteral("wt"), {}, {}},
                                wregLinear(0.034, DesignVarianceMethod::naiveWeighted));
    EXPECT_EQ(block.standardErrorCard->title, QStringLiteral("Weighted standard errors"));
    EXPECT_EQ(block.standardErrorCard->tag, QStringLiteral("Weighted robust"));
    EXPECT_TRUE(block.standardErrorCard->line.detail.endsWith(QStringLiteral("They assume simple random sampling and are not design-based.")));
    EXPECT_EQ(block.item->apaSummary, QStringLiteral("Weighted linear regression of y on x (weight = wt): weighted R² = .059, design df = "
                                                     "197, n = 200. x: B = 0.500, t(197) = 5.00, p = .034. Standard errors are weighted robust (naive weighted variance; simple random "
                                                     "sampling assumed, not design-based)."));
}

// The tablet packet reads a finding's statistic, p and kind from its sentence: every weighted
// and survey finding states its test statistic and is classified as its test implies (a test
// of independence is about a relationship, not a group difference), and a finding without a
// test has none: the t ending "design effect (vs. weights only) = 1.80" is no t statistic.
TEST(WeightedFindingsInThePacket, EachCarriesItsStatisticAndItsKind) {
    // The report item is held by value. The presenters return temporaries, and a pointer into one
    // of them would dangle once the array of cases is built.
    struct Case {
        const char* name;
        ReportItem item;
        const char* category;
        const char* statistic;
        const char* p;
    };
    // The corrected and the Pearson chi-square differ, 5.314 and 6.2, so the expected "5.31" also
    // shows which of them the sentence reports.
    RaoScottResult rao;
    rao.correctedChiSquare = 5.314;
    rao.pearsonChiSquare = 6.2;
    rao.meanDesignEffect = 1.17;
    rao.degreesOfFreedom = 2;
    rao.pValue = 0.07;
    rao.validN = 200;
    // The names in the sentence come from the fit's key, so the key is filled as well as the
    // result. The difference is the second mean minus the first, 625.8 - 674.4 = -48.6, and over
    // 15.1 it gives the t of -3.22. The p of 0.0015 is printed to three decimals as .002.
    CmWeightedFit comparison;
    comparison.key.group1 = QStringLiteral("E");
    comparison.key.group2 = QStringLiteral("H");
    comparison.key.outcome = QStringLiteral("api00");
    comparison.key.grouping = QStringLiteral("stype");
    comparison.key.design.weight = QStringLiteral("pw");
    SurveyMeansComparison m;
    m.mean1 = 674.4;
    m.mean2 = 625.8;
    m.difference = -48.6;
    m.standardError = 15.1;
    m.t = -3.22;
    m.pValue = 0.0015;
    m.designDegreesOfFreedom = 197;
    m.n1 = 100;
    m.n2 = 50;
    comparison.result = m;
    SurveyGLMResult glm;
    glm.family = "Weighted Logistic";
    // Placed before the slope with a z and p of its own. The case expects "z = 4.00" and "p <
    // .001", so the finding must rest on the predictor and not on whichever coefficient comes
    // first.
    SurveyGLMCoefficient intercept;
    intercept.name = "Intercept";
    intercept.estimate = -1;
    intercept.z = -2;
    intercept.pValue = 0.04;
    intercept.expEstimate = std::exp(-1.0);
    SurveyGLMCoefficient slope;
    slope.name = "x";
    slope.estimate = 0.2;
    slope.standardError = 0.05;
    slope.z = 4;
    slope.pValue = 0.0001;
    slope.expEstimate = std::exp(0.2);
    glm.coefficients = {intercept, slope};
    glm.validN = 50;
    glm.totalN = 50;
    glm.designDegreesOfFreedom = 10;
    // Needed for the case to exist at all: a generalized linear model that did not converge gives
    // no report item, and the table of cases below dereferences the item directly.
    glm.converged = true;
    WeightedEstimate mean;
    mean.estimate = 52.346;
    mean.standardError = 1.2;
    mean.confidenceIntervalLower = 49.9;
    mean.confidenceIntervalUpper = 54.7;
    mean.confidenceLevel = 0.95;
    mean.designDegreesOfFreedom = 29;
    mean.varianceMethod = DesignVarianceMethod::taylorLinearization;
    mean.sumOfWeights = 10234.6;
    mean.validN = 480;
    mean.totalN = 500;
    // Puts a design effect at the end of the sentence, the text that must not be taken for a t
    // statistic. The weighted mean's case therefore expects a dash for both statistic and p.
    mean.designEffect = 1.8;
    // Built with the real presenters and not with written-out sentences, so a change of wording in
    // any of these findings that the parser no longer understands fails here.
    const Case cases[] = {
        {"weighted mean", SurveyPresenter::report(mean, QStringLiteral("mean"), QStringLiteral("income"), {}, QStringLiteral("school")),
         "descriptive", "\u2014", "\u2014"},
        {"Rao-Scott", *NonparametricPresenter::raoScottResult(rao, QStringLiteral("stype"), QStringLiteral("awards"), QStringLiteral("pw")).item,
         "relationship", "chi-square(2) = 5.31", "p = .070"},
        {"weighted comparison", *CompareMeansPresenter::weightedComparison(comparison).item, "groupDifference", "t(197) = -3.22",
         "p = .002"},
        {"weighted linear regression",
         *WP::regressionBlock(RegressionModel::linear, QStringLiteral("y"), {QStringLiteral("x")}, {QStringLiteral("wt"), {}, {}},
                              wregLinear(0.034, DesignVarianceMethod::taylorLinearization))
              .item,
         "predictiveModel", "t(197) = 5.00", "p = .034"},
        {"weighted logistic regression",
         *WP::regressionBlock(RegressionModel::logistic, QStringLiteral("y"), {QStringLiteral("x")}, {QStringLiteral("wt"), {}, {}}, glm)
              .item,
         "predictiveModel", "z = 4.00", "p < .001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser sees title, sentence and caution but not the table, so a statistic that
        // stands only in the table would be lost to the packet.
        const ReviewInference::Parsed parsed = ReviewInference::parse(c.item.title, c.item.apaSummary, c.item.caution);
        EXPECT_EQ(parsed.category, QString::fromUtf8(c.category)) << c.item.apaSummary.toStdString();
        EXPECT_EQ(parsed.statistic, QString::fromUtf8(c.statistic)) << c.item.apaSummary.toStdString();
        EXPECT_EQ(parsed.pValue, QString::fromUtf8(c.p));
    }
}

// Follows one block through the models other than linear, then through missing results. The
// variable is assigned anew each time, so every group of checks belongs to the call just above it.
TEST(WeightedRegressionBlock, PoissonLogisticAndOrdinalWordingAndBlockedMessages) {
    SurveyGLMResult glm;
    glm.family = "Weighted Poisson";
    SurveyGLMCoefficient c;
    c.name = "x";
    c.estimate = 0.2;
    c.standardError = 0.05;
    c.z = 4;
    c.pValue = 0.0001;
    c.expEstimate = std::exp(0.2);
    glm.coefficients = {c};
    glm.validN = 50;
    glm.totalN = 50;
    glm.designDegreesOfFreedom = 10;
    glm.converged = true;
    // The block is chosen by the model argument together with the kind of result. The count models
    // share one result type with the logistic one, so the argument is what separates RR from OR.
    RegressionResultBlock block = WP::regressionBlock(RegressionModel::poisson, QStringLiteral("count"), {QStringLiteral("x")},
                                                      {QStringLiteral("wt"), {}, QStringLiteral("psu")}, glm);
    EXPECT_EQ(block.headers.back(), QStringLiteral("RR"));
    // The last column is exp(B): exp(0.2) = 1.2214, printed as 1.221. Unlike p, it keeps the digit
    // before the point, as a ratio is not bounded by 1.
    EXPECT_EQ(block.rows[0], (QStringList{"x", "0.200", "0.050", "4.00", "< .001", "1.221"}));
    EXPECT_EQ(block.standardErrorCard->tag, QStringLiteral("Taylor sandwich"));
    EXPECT_EQ(block.standardErrorCard->line.title, QStringLiteral("Weighted Poisson with wt"));
    ASSERT_TRUE(block.item);
    EXPECT_EQ(block.item->title, QStringLiteral("Weighted Poisson Regression: count"));
    EXPECT_TRUE(block.item->apaSummary.startsWith(QStringLiteral("Design-based weighted poisson regression of count on x")));
    EXPECT_EQ(block.item->table->note, QStringLiteral("Design-based SEs (Taylor linearization); design df = 10. RR = exp(B)."));
    EXPECT_EQ(block.tiles[3].value, QStringLiteral("Yes"));

    // Not converged: the coefficients stay on screen, nothing reaches the report.
    glm.converged = false;
    // The result still has the family text "Weighted Poisson" from above, yet the header must
    // become OR, which shows that the model argument decides the wording and not that text.
    block = WP::regressionBlock(RegressionModel::logistic, QStringLiteral("y"), {QStringLiteral("x")}, {QStringLiteral("wt"), {}, {}}, glm);
    EXPECT_EQ(block.tiles[3].value, QStringLiteral("No"));
    EXPECT_EQ(block.headers.back(), QStringLiteral("OR"));
    EXPECT_EQ(block.rows.size(), 1);
    EXPECT_FALSE(block.item);

    // The number of levels comes from the result and appears both on the first tile and in the
    // sentence. The values agree with each other: 0.7 / 0.2 = 3.5 and exp(0.7) = 2.0138, printed
    // as 2.014.
    SurveyOrdinalResult ordinal;
    OrdinalPredictorEffect effect;
    effect.name = "x";
    effect.estimate = 0.7;
    effect.standardError = 0.2;
    effect.z = 3.5;
    effect.pValue = 0.02;
    effect.oddsRatio = std::exp(0.7);
    ordinal.predictorEffects = {effect};
    ordinal.levelCount = 4;
    ordinal.validN = 80;
    ordinal.designDegreesOfFreedom = 12;
    block = WP::regressionBlock(RegressionModel::ordinal, QStringLiteral("grade"), {QStringLiteral("x")}, {QStringLiteral("wt"), {}, {}},
                                ordinal);
    // Title and value are joined without a space, so "Levels4" is the tile "Levels" with the value
    // 4.
    EXPECT_EQ(block.tiles[0].title + block.tiles[0].value, QStringLiteral("Levels4"));
    EXPECT_EQ(block.standardErrorCard->line.title, QStringLiteral("Weighted proportional-odds with wt"));
    EXPECT_EQ(block.item->apaSummary, QStringLiteral("Design-based weighted proportional-odds ordinal regression of grade (4 ordered levels) "
                                                     "on x (weight = wt): design df = 12, n = 80. x: B = 0.700, z = 3.50, p = .020, OR = 2.014. "
                                                     "Standard errors are design-based (Taylor linearization)."));

    // Only the beginning of each message is compared, enough to tell the models apart while the
    // advice after it may be reworded.
    struct Blocked {
        RegressionModel model;
        const char* start;
    };
    const Blocked blocked[] = {
        {RegressionModel::linear, "The weighted model could not be estimated. Check the weight column"},
        {RegressionModel::logistic, "The weighted logistic model could not be estimated."},
        {RegressionModel::poisson, "The weighted Poisson model could not be estimated."},
        {RegressionModel::ordinal, "The weighted ordinal model could not be estimated. Needs an outcome with 3+ ordered levels"},
    };
    for (const Blocked& b : blocked) {
        // The empty alternative of the result variant stands for a model that could not be
        // estimated. The block then carries a message in place of tiles and report item, and the
        // message depends on the model, the one thing still known.
        block = WP::regressionBlock(b.model, QStringLiteral("y"), {QStringLiteral("x")}, {QStringLiteral("wt"), {}, {}}, std::monostate{});
        ASSERT_TRUE(block.blockedMessage);
        EXPECT_TRUE(block.blockedMessage->startsWith(QString::fromUtf8(b.start))) << block.blockedMessage->toStdString();
        EXPECT_TRUE(block.tiles.empty());
        EXPECT_FALSE(block.item);
    }
    // A result without coefficients is blocked the same way.
    block = WP::regressionBlock(RegressionModel::linear, QStringLiteral("y"), {QStringLiteral("x")}, {QStringLiteral("wt"), {}, {}},
                                SurveyRegressionResult{});
    // A default-constructed result is a different alternative from the empty one, so testing the
    // variant's type would not be enough; the list of coefficients has to be looked at too.
    EXPECT_TRUE(block.blockedMessage);
}

// ---- Kept by choices and data; large data on the runner ----

struct WcState : testing::StateOverData {
    // Opens the state over the given CSV text with the descriptives screen showing. The runner is
    // moved into the base, so a test that wants to look at the queue must keep its own shared
    // pointer, as the test below does.
    WcState(const QString& csv, std::shared_ptr<QueuedTaskRunner> runner)
        : StateOverData(csv, StudioScreen::descriptives, std::move(runner)) {}
};

// The order of the steps matters: the small fit is made while the threshold is at its default, the
// threshold is then set to 0 so that even six rows count as large, and the data edit comes last
// because it invalidates what was kept.
TEST(WeightedCardsState, AKeptFitIsReusedAndLargeDataRunsInTheBackground) {
    auto runner = std::make_shared<QueuedTaskRunner>();
    WcState s(QStringLiteral("w,y,x\n1,2,1\n2,3,5\n1,4,2\n3,5,7\n2,6,4\n1,8,9\n"), runner);
    StudioState& st = *s.state;
    // The weight column and the switch are both set before the cards count as on. The ASSERT stops
    // the test here if they do not, since the requests below would then say nothing about keeping
    // fits.
    st.svWeight.set(QStringLiteral("w"));
    st.surveyWeightsActive.set(true);
    ASSERT_TRUE(st.weightedCardsOn());

    // Small data: at once, and a second ask computes nothing.
    const WdFitKey key = st.wdFitKey(QStringLiteral("y"));
    st.requestWeightedDescriptives(key);
    const WdFit* kept = st.wdShownFit(key);
    ASSERT_TRUE(kept && kept->mean);
    st.requestWeightedDescriptives(key);
    // Compares pointers and not values: a fit computed again could have equal numbers but would
    // show that the kept one was not used.
    EXPECT_EQ(st.wdShownFit(key), kept);
    // Nothing was queued, so the small fit was computed inside the request itself.
    EXPECT_TRUE(runner->jobs.empty());

    // Large data: one run on the runner, which a second ask does not duplicate.
    st.wcBackgroundCells = 0;
    st.corrX.set(QStringLiteral("x"));
    st.corrY.set(QStringLiteral("y"));
    const WcorrFitKey corrKey = st.wcorrFitKey();
    // Asked twice before the runner has done anything. The second request finds no finished fit,
    // so it has to recognize the running one by its key to avoid a second job.
    st.requestWeightedCorrelation(corrKey);
    st.requestWeightedCorrelation(corrKey);
    ASSERT_EQ(runner->jobs.size(), 1u);
    // Until the job is finished the lookup gives null and the running flag is set, which together
    // let a screen show that it is working.
    EXPECT_EQ(st.wcorrShownFit(corrKey), nullptr);
    EXPECT_TRUE(st.wcorrFitRunning());
    // Queued work does not move by itself here. This call makes the test decide when the
    // background run ends, so the checks before and after it do not depend on timing.
    runner->finishAll();
    ASSERT_TRUE(st.wcorrShownFit(corrKey));
    EXPECT_TRUE(st.wcorrShownFit(corrKey)->result);

    // A data edit makes every kept fit stale.
    st.updateDatasetCell(0, 1, QStringLiteral("42"));
    // The keys are built again after the edit, as a screen would do when it is drawn. The null
    // results show that the fits made before the edit are not handed out for the changed data,
    // neither the one computed at once nor the one from the runner.
    EXPECT_EQ(st.wdShownFit(st.wdFitKey(QStringLiteral("y"))), nullptr);
    EXPECT_EQ(st.wcorrShownFit(st.wcorrFitKey()), nullptr);
    // So does another design.
    st.svStrata.set(QStringLiteral("x"));
    EXPECT_NE(st.wdFitKey(QStringLiteral("y")), key);
}

// ---- Against R's survey package ----

struct WcDesignCase {
    // One sampling design to compare. The name is also the prefix of its keys in the reference
    // file, so "strat" leads to "strat_mean_api00"; renaming it here requires renaming it there.
    // An empty strata or cluster text means that part is not declared.
    const char* name;
    const char* fixture;
    const char* strata;
    const char* cluster;
};

// The third design uses the same file as the first and adds dnum as cluster, so a difference
// between the two comes from the design and not from the data.
const WcDesignCase wcDesigns[] = {
    {"strat", "apistrat.csv", "stype", ""},
    {"clus", "apiclus1.csv", "", "dnum"},
    {"stratclus", "apistrat.csv", "stype", "dnum"},
};

// Reads the CSV through the application's own importer, so the column types the fits receive are
// the ones a user's file would get.
ImportedDataset wcApi(const char* fixture) { return SpreadsheetImporter{}.importData(wcFixtureDir + fixture); }

// Fills weight, strata and cluster in that order. The weight column is pw in all the designs, and
// an empty text stays an empty name.
WcDesign wcDesignOf(const WcDesignCase& c) {
    return {QStringLiteral("pw"), QString::fromLatin1(c.strata), QString::fromLatin1(c.cluster)};
}

// Compares the estimates of one variable under each design. The numbers are taken from the fit and
// not from the card, so rounding in the texts plays no part.
TEST(WeightedCardsAgainstR, DescriptivesOfApi00) {
    for (const WcDesignCase& c : wcDesigns) {
        SCOPED_TRACE(c.name);
        const ImportedDataset data = wcApi(c.fixture);
        const WdFit fit = WeightedCardFits::computeDescriptives({wcDesignOf(c), QStringLiteral("api00"), 0}, data);
        // Checked before the optionals are dereferenced. A failed ASSERT leaves the whole test
        // function, so the designs after the failing one are not run.
        ASSERT_TRUE(fit.mean && fit.total);
        const std::string n = c.name;
        // The row holds estimate, standard error, lower and upper limit, design df, sum of weights
        // and valid n, read in that order below.
        const std::vector<double> mean = wcReference(n + "_mean_api00");
        wcNear(fit.mean->estimate, mean[0]);
        wcNear(fit.mean->standardError, mean[1]);
        wcNear(fit.mean->confidenceIntervalLower, mean[2]);
        wcNear(fit.mean->confidenceIntervalUpper, mean[3]);
        // The reference file gives all its numbers as doubles, so counts and degrees of freedom
        // are cast back and compared exactly, without a tolerance.
        EXPECT_EQ(fit.mean->designDegreesOfFreedom, static_cast<std::int64_t>(mean[4]));
        wcNear(fit.mean->sumOfWeights, mean[5]);
        EXPECT_EQ(fit.mean->validN, static_cast<std::int64_t>(mean[6]));
        const std::vector<double> total = wcReference(n + "_total_api00");
        wcNear(fit.total->estimate, total[0]);
        // Here the total has its own standard error, checked separately from that of the mean.
        wcNear(fit.total->standardError, total[1]);
        // Standard deviation, median and skewness, in this order. The three are optional in the
        // fit, so they are asserted together before use.
        const std::vector<double> shape = wcReference(n + "_shape_api00");
        ASSERT_TRUE(fit.standardDeviation && fit.median && fit.skewness);
        wcNear(*fit.standardDeviation, shape[0]);
        wcNear(*fit.median, shape[1]);
        wcNear(*fit.skewness, shape[2]);
    }
}

TEST(WeightedCardsAgainstR, AWeightOnlyMeanIsTheWithReplacementLinearisedOne) {
    // R: svymean(~api00, svydesign(id = ~1, weights = ~pw)); the card calls it weighted, not
    // design-based, since no stratum or cluster was declared.
    const WdFit fit =
        WeightedCardFits::computeDescriptives({{QStringLiteral("pw"), {}, {}}, QStringLiteral("api00"), 0}, wcApi("apistrat.csv"));
    ASSERT_TRUE(fit.mean);
    // Has its own key and stands outside the table of designs, because the variance method
    // expected at the end differs from theirs.
    const std::vector<double> r = wcReference("wonly_mean_api00");
    wcNear(fit.mean->estimate, r[0]);
    wcNear(fit.mean->standardError, r[1]);
    wcNear(fit.mean->confidenceIntervalLower, r[2]);
    wcNear(fit.mean->confidenceIntervalUpper, r[3]);
    EXPECT_EQ(fit.mean->designDegreesOfFreedom, static_cast<std::int64_t>(r[4]));
    EXPECT_EQ(fit.mean->varianceMethod, DesignVarianceMethod::naiveWeighted);
}

TEST(WeightedCardsAgainstR, CorrelationOfApi00AndEnroll) {
    for (const WcDesignCase& c : wcDesigns) {
        SCOPED_TRACE(c.name);
        const ImportedDataset data = wcApi(c.fixture);
        const WcorrFit fit = WeightedCardFits::computeCorrelation({wcDesignOf(c), QStringLiteral("api00"), QStringLiteral("enroll"), 0}, data);
        ASSERT_TRUE(fit.result);
        // The row holds r, standard error, lower and upper limit, design df, p and valid n. The
        // values up to 1 in size are compared with an absolute tolerance of 0.000001.
        const std::vector<double> r = wcReference(std::string(c.name) + "_corr_api00_enroll");
        wcNear(fit.result->r, r[0]);
        wcNear(fit.result->standardError, r[1]);
        wcNear(fit.result->lowerBound, r[2]);
        wcNear(fit.result->upperBound, r[3]);
        EXPECT_EQ(fit.result->designDegreesOfFreedom, static_cast<std::int64_t>(r[4]));
        wcNear(fit.result->pValue, r[5]);
        EXPECT_EQ(fit.result->validN, static_cast<std::int64_t>(r[6]));
        // Each design in the table declares a stratum or a cluster, so the method must be Taylor.
        // The weight-only mean above is the counterpart, where the naive method is expected.
        EXPECT_EQ(fit.result->varianceMethod, DesignVarianceMethod::taylorLinearization);
    }
}

TEST(WeightedCardsAgainstR, LinearAndLogisticModels) {
    for (const WcDesignCase& c : wcDesigns) {
        SCOPED_TRACE(c.name);
        const ImportedDataset data = wcApi(c.fixture);
        const std::string n = c.name;
        const WregFit linear = WeightedCardFits::computeRegression(
            {wcDesignOf(c), RegressionModel::linear, QStringLiteral("api00"), {QStringLiteral("enroll")}, 0}, data);
        // Gives null when the variant holds another result or none, which the ASSERT tests before
        // it looks at the coefficients. Their number is checked too, as the loop reads two without
        // asking again.
        const auto* lm = std::get_if<SurveyRegressionResult>(&linear.result);
        ASSERT_TRUE(lm && lm->coefficients.size() == 2);
        // The order must match that of the coefficients: the intercept first, then the predictor.
        // Index i is used for both.
        const char* terms[] = {"_lm_intercept", "_lm_enroll"};
        for (std::size_t i = 0; i < 2; ++i) {
            const std::vector<double> r = wcReference(n + terms[i]);
            const RegressionCoefficient& got = lm->coefficients[i];
            wcNear(got.estimate, r[0]);
            wcNear(got.standardError, r[1]);
            wcNear(got.t, r[2]);
            // A fixed tolerance, ten times tighter than the floor of wcNear. A p value can be very
            // small, and a looser bound would say little about it.
            EXPECT_NEAR(got.pValue, r[3], 1e-7);
            wcNear(got.lowerBound, r[4]);
            wcNear(got.upperBound, r[5]);
        }
        // Values of the model as a whole, kept apart from the rows of its terms: weighted R
        // squared, design df and valid n.
        const std::vector<double> fitRow = wcReference(n + "_lm_fit");
        wcNear(lm->weightedRSquared, fitRow[0]);
        EXPECT_EQ(lm->designDegreesOfFreedom, static_cast<std::int64_t>(fitRow[1]));
        EXPECT_EQ(lm->validN, static_cast<std::int64_t>(fitRow[2]));

        const WregFit logistic = WeightedCardFits::computeRegression(
            {wcDesignOf(c), RegressionModel::logistic, QStringLiteral("schwide"), {QStringLiteral("api00")}, 0}, data);
        const auto* glm = std::get_if<SurveyGLMResult>(&logistic.result);
        ASSERT_TRUE(glm && glm->coefficients.size() == 2);
        // Same layout as for the linear model, but each row ends with the exponentiated estimate
        // where the linear rows have the two limits of the interval.
        const char* logitTerms[] = {"_logit_intercept", "_logit_api00"};
        for (std::size_t i = 0; i < 2; ++i) {
            const std::vector<double> r = wcReference(n + logitTerms[i]);
            const SurveyGLMCoefficient& got = glm->coefficients[i];
            wcNear(got.estimate, r[0]);
            wcNear(got.standardError, r[1]);
            wcNear(got.z, r[2]);
            EXPECT_NEAR(got.pValue, r[3], 1e-7);
            // The odds ratio is compared as well as B. With wcNear its tolerance grows with the
            // ratio above 1 and stays at 0.000001 below.
            wcNear(got.expEstimate, r[4]);
        }
    }
}

}  // namespace zentra::weighted_cards_presenter_test
