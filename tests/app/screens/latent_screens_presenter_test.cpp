// The measurement-invariance and latent class screens without a display: the presenters' tables
// and cards (ladder rows, p texts, verdicts, the comparison's star, category rows, the factor
// mixture's display names, short results), the seeds and run gates, and the background runs over
// a real window state. Fit figures are checked against R's lavaan and mclust
// (tools/mixture_reference.R → tests/fixtures/latent/mixture_reference.json).

#include "app/state/screens/invariance_presenter.h"
#include "app/state/screens/latent_class_presenter.h"
#include "app/state/studio_state.h"
#include "tests/app/state/project_test_support.h"
#include "tests/app/state/state_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>

namespace zentra::latent_screens_test {
namespace {

using zentra::testing::datasetOf;
using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

// Stands for an estimate that could not be computed. It is checked through the printed text, since
// NaN does not compare equal even to itself.
constexpr double latentNaN = std::numeric_limits<double>::quiet_NaN();

// Read once and shared by the tests below. Callers index into it by analysis name, and a missing
// file makes the parse throw on first use.
const nlohmann::json& mixtureReference() {
    static const nlohmann::json reference = [] {
        std::ifstream in(ZENTRA_FIXTURES_DIR "/latent/mixture_reference.json");
        return nlohmann::json::parse(in);
    }();
    return reference;
}

// Looks through the lead cards first, then the ordinary ones, and returns the first card with that
// name. The pointer leads into the page passed in, so it is valid only while that page lives and
// is not assigned anew. Null means the page has no such card.
const FitCard* latentCard(const FitResultPage& page, const QString& objectName) {
    for (const auto* cards : {&page.leadCards, &page.cards}) {
        for (const FitCard& card : *cards) {
            if (card.objectName == objectName) return &card;
        }
    }
    return nullptr;
}

// Leaves the change fields at their defaults, as suits the lowest level, which has nothing below
// it. Callers fill them in for the higher levels.
InvarianceLevelFit ladderLevel(std::string label, double chi, std::int64_t df, double p, double cfi, double rmsea) {
    InvarianceLevelFit level;
    level.label = std::move(label);
    level.chiSquare = chi;
    level.degreesOfFreedom = df;
    level.pValue = p;
    level.cfi = cfi;
    level.rmsea = rmsea;
    return level;
}

// A ladder made up to reach the formatting edges, not a fitted model: its figures need not agree
// with each other, and the scalar χ² is NaN although its change is 2.0. The two verdicts belong to
// the second and third levels, and n is 40 + 52 = 92.
MeasurementInvarianceResult ladderResult() {
    MeasurementInvarianceResult r;
    r.levels.push_back(ladderLevel("Configural", 3.456, 4, 0.4843, 0.998, 0.021));
    InvarianceLevelFit metric = ladderLevel("Metric (equal loadings)", 5.0, 6, 0.001, 0.9951, 0.0);
    // 5.0 - 3.456 = 1.544, printed as 1.54, with 6 - 4 = 2 degrees of freedom.
    metric.deltaChiSquare = 1.544;
    metric.deltaDF = 2;
    // Just under the .001 limit, paired with the level's own p of exactly 0.001, so the two sides
    // of the limit are tested in one row.
    metric.deltaP = 0.0009;
    metric.deltaCFI = -0.0042;
    r.levels.push_back(metric);
    InvarianceLevelFit scalar = ladderLevel("Scalar (equal intercepts)", latentNaN, 8, 1.0, latentNaN, 0.0456);
    scalar.deltaChiSquare = 2.0;
    scalar.deltaDF = 2;
    scalar.deltaP = latentNaN;
    scalar.deltaCFI = latentNaN;
    r.levels.push_back(scalar);
    r.groups = {"A", "B"};
    r.groupSizes = {40, 52};
    r.verdicts = {"Metric invariance holds (…).", "Scalar invariance fails (…)."};
    r.n = 92;
    r.readiness.status = AnalysisReadinessStatus::caution;
    r.readiness.issues = {{AnalysisReadinessStatus::caution, "First issue."}, {AnalysisReadinessStatus::caution, "Second issue."}};
    return r;
}

// The ten cells are the label, χ², df, p, CFI and RMSEA, then the changes in χ², df, p and CFI.
// The first row has no level below it, so its last four cells are dashes. CFI and RMSEA drop the
// leading zero, so 0.0456 reads ".046".
TEST(InvariancePresenter, LadderRowsPrintPTextsChangesAndNonFiniteCells) {
    const MeasurementInvarianceResult r = ladderResult();
    EXPECT_EQ(InvariancePresenter::ladderCells(r.levels[0]),
              (QStringList{"Configural", "3.46", "4", "p = .484", ".998", ".021", "—", "—", "—", "—"}));
    // p = .001 exactly stays "=", just below it reads "<"; ΔCFI keeps its sign, not its zero.
    EXPECT_EQ(InvariancePresenter::ladderCells(r.levels[1]),
              (QStringList{"Metric (equal loadings)", "5.00", "6", "p = .001", ".995", ".000", "1.54", "2", "p < .001", "-.004"}));
    // Non-finite: χ² and p texts "—", CFI "--", and a ΔCFI that is not a number "—".
    EXPECT_EQ(InvariancePresenter::ladderCells(r.levels[2]),
              (QStringList{"Scalar (equal intercepts)", "—", "8", "p = 1.000", "--", ".046", "2.00", "2", "—", "—"}));
}

// With columns, a finished run and a result in the snapshot, the presenter builds the result page.
// The same result then has to read alike on the tiles, the verdict lines, the readiness card and
// the report item.
TEST(InvariancePresenter, ResultCardsTilesVerdictsReadinessAndTheFinding) {
    InvarianceSnapshot s;
    s.hasColumns = true;
    s.hasRun = true;
    s.result = ladderResult();
    s.group = QStringLiteral("school");
    const FitResultPage page = InvariancePresenter::present(s);
    ASSERT_EQ(page.tiles.size(), 3u);
    EXPECT_EQ(page.tiles[0].value, QStringLiteral("2"));
    EXPECT_EQ(page.tiles[0].detail, QStringLiteral("A n=40, B n=52"));
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("Holds"));
    EXPECT_EQ(page.tiles[2].value, QStringLiteral("Fails"));
    const FitCard* verdicts = latentCard(page, QStringLiteral("verdictsCard"));
    ASSERT_NE(verdicts, nullptr);
    ASSERT_EQ(verdicts->lines.size(), 2u);
    EXPECT_EQ(verdicts->lines[0].title, QStringLiteral("Supported"));
    EXPECT_EQ(verdicts->lines[0].tint, LineTint::green);
    EXPECT_EQ(verdicts->lines[1].title, QStringLiteral("Not supported"));
    EXPECT_EQ(verdicts->lines[1].tint, LineTint::orange);
    const FitCard* readiness = latentCard(page, QStringLiteral("readinessCard"));
    ASSERT_NE(readiness, nullptr);
    EXPECT_EQ(readiness->tag, QStringLiteral("Ready with cautions"));
    EXPECT_EQ(readiness->lines.size(), 2u);

    ASSERT_TRUE(page.reportItem);
    const ReportItem& item = *page.reportItem;
    EXPECT_EQ(item.title, QStringLiteral("Measurement Invariance Across school"));
    // The summary is the group name and total N followed by the verdicts, joined with a space and
    // otherwise unchanged.
    EXPECT_EQ(item.apaSummary, QStringLiteral("Invariance testing across school (N = 92): Metric invariance holds (…). Scalar "
                                              "invariance fails (…)."));
    ASSERT_TRUE(item.table);
    // The report table has the ladder's ten columns without the last one. Its p cells also leave
    // out the letter "p": column 3 is the level's own p and column 8 the p of the change, so the
    // on-screen "p = .001" becomes "= .001".
    EXPECT_EQ(item.table->headers.size(), 9);  // no ΔCFI
    EXPECT_EQ(item.table->rows[1][3], QStringLiteral("= .001"));
    EXPECT_EQ(item.table->rows[1][8], QStringLiteral("< .001"));
    EXPECT_EQ(item.table->rows[0][8], QStringLiteral("—"));
    EXPECT_TRUE(item.table->note->startsWith(QStringLiteral("Groups: A (n = 40), B (n = 52). Configural")));
}

// HolzingerSwineford1939 x4-x6 by school (lavaan, mixture_reference.json "textual"): metric
// fails (Δχ² 7.09, p = .029, ΔCFI -0.011), so the scalar step is not supported although its own
// test passes, on the tile, the verdict line, the report item and so the packet, which carries
// the report item. The configural level has df 0: no p.
TEST(InvariancePresenter, AStepAboveAFailedLevelReadsNotSupportedEverywhere) {
    MeasurementInvarianceResult r;
    // The stored p is 1.0, a finite number, so the dash expected below cannot come from a NaN
    // check. It depends on the level having no degrees of freedom to test.
    r.levels.push_back(ladderLevel("Configural", 0.0, 0, 1.0, 1.0, 0.0));
    InvarianceLevelFit metric = ladderLevel("Metric (equal loadings)", 7.0909, 2, 0.0289, 0.9891, 0.130);
    // The configural χ² is 0, so the metric change equals the metric χ² itself. The scalar change
    // is 9.3587 - 7.0909 = 2.2678 on 4 - 2 = 2 df, and its ΔCFI is 0.9885 - 0.9891 = -0.0006.
    metric.deltaChiSquare = 7.0909;
    metric.deltaDF = 2;
    metric.deltaP = 0.0289;
    metric.deltaCFI = -0.0109;
    r.levels.push_back(metric);
    InvarianceLevelFit scalar = ladderLevel("Scalar (equal intercepts)", 9.3587, 4, 0.0527, 0.9885, 0.095);
    scalar.deltaChiSquare = 2.2678;
    scalar.deltaDF = 2;
    scalar.deltaP = 0.3218;
    scalar.deltaCFI = -0.0006;
    r.levels.push_back(scalar);
    r.groups = {"Grant-White", "Pasteur"};
    r.groupSizes = {145, 156};
    r.n = 301;
    // Taken from the engine's own rule instead of typed in, so the test covers both the rule and
    // the way its wording reaches the page.
    r.verdicts = MeasurementInvariance::ladderVerdicts(r.levels);

    InvarianceSnapshot s;
    s.hasColumns = true;
    s.hasRun = true;
    s.result = r;
    s.group = QStringLiteral("school");
    const FitResultPage page = InvariancePresenter::present(s);
    ASSERT_EQ(page.tiles.size(), 3u);
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("Fails"));
    EXPECT_EQ(page.tiles[1].detail, QStringLiteral("equal loadings"));
    // The scalar step's own test passes with p = .322, so a tile that looked at that step alone
    // would read "Holds". The tile has to take the failed level below into account and say so in
    // its detail.
    EXPECT_EQ(page.tiles[2].value, QStringLiteral("Not supported"));
    EXPECT_EQ(page.tiles[2].detail, QStringLiteral("metric invariance failed"));
    const FitCard* verdicts = latentCard(page, QStringLiteral("verdictsCard"));
    ASSERT_NE(verdicts, nullptr);
    ASSERT_EQ(verdicts->lines.size(), 2u);
    EXPECT_EQ(verdicts->lines[1].title, QStringLiteral("Not supported"));
    EXPECT_EQ(verdicts->lines[1].tint, LineTint::orange);
    // In the verdict sentence ΔCFI keeps its leading zero, unlike in the ladder cells: -0.0006
    // rounds to -0.001. The p of 0.3218 rounds to .322.
    EXPECT_TRUE(verdicts->lines[1].detail.startsWith(
        QStringLiteral("Scalar invariance not supported: metric invariance failed (Δχ² p = .322, ΔCFI -0.001).")));

    const FitCard* ladder = latentCard(page, QStringLiteral("ladderCard"));
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(ladder->tables[0].rows[0][3], QStringLiteral("—"));
    EXPECT_EQ(ladder->tables[0].rows[2][3], QStringLiteral("p = .053"));

    ASSERT_TRUE(page.reportItem);
    const ReportItem& item = *page.reportItem;
    // The wording of a successful ladder must not slip into the summary through the passing scalar
    // test, so its absence is checked as well as the presence of the right sentence.
    EXPECT_FALSE(item.apaSummary.contains(QStringLiteral("defensible")));
    EXPECT_FALSE(item.apaSummary.contains(QStringLiteral("Scalar invariance holds")));
    EXPECT_TRUE(item.apaSummary.contains(QStringLiteral("Scalar invariance not supported: metric invariance failed")));
    EXPECT_EQ(item.table->rows[0][3], QStringLiteral("—"));
}

// The lists in a result may be shorter than the groups or levels they describe. Here one verdict
// and one group size are left for two of each: the scalar tile still reads "Fails" without its
// verdict, and group B shows a dash for its size.
TEST(InvariancePresenter, AShortResultNeverReadsPastItsEnd) {
    InvarianceSnapshot s;
    s.hasColumns = true;
    s.hasRun = true;
    MeasurementInvarianceResult r = ladderResult();
    r.verdicts.resize(1);
    r.groupSizes.resize(1);
    s.result = r;
    const FitResultPage page = InvariancePresenter::present(s);
    EXPECT_EQ(page.tiles[2].value, QStringLiteral("Fails"));
    EXPECT_EQ(page.tiles[0].detail, QStringLiteral("A n=40, B n=—"));
}

// Walks the snapshot through its states in order: no columns gives the empty page, columns without
// a run the set-up card, a run in progress the running card, and a run that ended without a result
// the failure card. hasRun stays set in the last two, so isComputing and the missing result tell
// them apart.
TEST(InvariancePresenter, StateCardsFollowTheRunFlags) {
    InvarianceSnapshot s;
    EXPECT_EQ(InvariancePresenter::present(s).emptyDataTitle, QStringLiteral("Invariance"));
    s.hasColumns = true;
    FitResultPage page = InvariancePresenter::present(s);
    EXPECT_TRUE(page.seedsOnShow);
    EXPECT_NE(latentCard(page, QStringLiteral("setupCard")), nullptr);
    s.hasRun = true;
    s.isComputing = true;
    s.computingLabel = QStringLiteral("Fitting configural, metric, and scalar models…");
    page = InvariancePresenter::present(s);
    ASSERT_NE(latentCard(page, QStringLiteral("runningCard")), nullptr);
    EXPECT_EQ(latentCard(page, QStringLiteral("runningCard"))->lines[0].title, s.computingLabel);
    s.isComputing = false;
    // The page is a temporary here, so the card pointer is compared with null inside the same
    // expression and not kept.
    EXPECT_NE(latentCard(InvariancePresenter::present(s), QStringLiteral("failedCard")), nullptr);
}

// Builds rows for K = 2 upwards, so index 0 is K = 2 and index 2 is K = 4. Only the BIC and the
// convergence flag vary, since the star depends on those two. Both lists must have the same
// length, because the flag is read by the BIC's index.
std::vector<LatentSweepRow> sweepOf(const std::vector<double>& bics, const std::vector<bool>& converged) {
    std::vector<LatentSweepRow> rows;
    for (size_t i = 0; i < bics.size(); ++i) rows.push_back({static_cast<std::int64_t>(i + 2), -700, 1400, bics[i], 0.8, converged[i]});
    return rows;
}

// Each case lists the expected first cells, which fix both the rows that remain and the one with
// the star. In the second case K = 4 has the lowest BIC, 1490.0, but did not converge: its row
// goes, and the star falls to K = 5 with 1503.1.
TEST(LatentClassPresenter, TheStarGoesToTheFirstStrictlyLowestBicAmongConvergedRows) {
    struct Case {
        const char* what;
        std::vector<double> bics;
        std::vector<bool> converged;
        std::vector<QString> firstCells;
    };
    const std::vector<Case> cases = {
        {"tie keeps the smaller K", {1510.2, 1498.7, 1498.7, 1503.1, 1512.0}, {true, true, true, true, true},
         {"2", "3 ★", "4", "5", "6"}},
        {"non-converged K = 4 is left out", {1510.2, 1505.0, 1490.0, 1503.1, 1512.0}, {true, true, false, true, true},
         {"2", "3", "5 ★", "6"}},
        {"a NaN BIC never takes the star", {1510.2, latentNaN, 1512.0}, {true, true, true}, {"2 ★", "3", "4"}},
        {"nothing converged: header only", {1510.2, 1498.7}, {false, false}, {}},
    };
    for (const Case& c : cases) {
        const FitCard card = LatentClassPresenter::sweepCard(sweepOf(c.bics, c.converged), true);
        ASSERT_EQ(card.tables.size(), 1u);
        const FitTable& table = card.tables[0];
        // Stops the test on a wrong row count, so the loop below cannot index past the table.
        ASSERT_EQ(table.rows.size(), static_cast<qsizetype>(c.firstCells.size())) << c.what;
        for (size_t i = 0; i < c.firstCells.size(); ++i) {
            const auto row = static_cast<qsizetype>(i);
            EXPECT_EQ(table.rows[row][0], c.firstCells[i]) << c.what;
            // The expected star also decides the bold row and the brand colour, so the three marks
            // have to agree. Reading them with value() gives a default for an entry that was not
            // set, which counts as unmarked.
            const bool starred = c.firstCells[i].endsWith(QStringLiteral("★"));
            EXPECT_EQ(table.boldRows.value(row), starred) << c.what;
            EXPECT_EQ(table.brandCells.value(row).value(0), starred) << c.what;
            // The first character of the cell is the class count, with or without a star: "3 ★"
            // gives "Use K = 3". One character is enough because K stays a single digit here.
            EXPECT_EQ(table.rowButtons.value(row), QStringLiteral("Use K = ") + c.firstCells[i].left(1)) << c.what;
        }
    }
    const FitCard busy = LatentClassPresenter::sweepCard(sweepOf({1500, 1490}, {true, true}), false);
    EXPECT_FALSE(busy.tables[0].rowButtonsEnabled);  // "Use K" waits while a fit runs
    const FitCard row = LatentClassPresenter::sweepCard({{2, -761.239, 1540.4781, 1578.1, 0.8734, true}}, true);
    // mid(1) leaves out the K cell, whose star is tested above. The log-likelihood prints with two
    // decimals, the two criteria with one (1540.4781 gives "1540.5"), and the entropy with three
    // and no leading zero.
    EXPECT_EQ(row.tables[0].rows[0].mid(1), (QStringList{"-761.24", "1540.5", "1578.1", ".873"}));
}

// A two-class result with uneven lists: three indicators but labels for two, and a second class
// whose probabilities stop early. Code that trusted one list's length for another would read past
// an end.
LatentClassResult classResult() {
    LatentClassResult r;
    r.mode = LatentMixtureMode::classAnalysis;
    r.classCount = 2;
    r.variableNames = {"smoker", "region", "pet"};
    // The third indicator has no labels: it contributes no rows.
    r.categoryLabels = std::vector<std::vector<std::string>>{{"1", "2", "3"}, {"north", "south"}};
    LatentClassProfile first;
    first.proportion = 0.4;
    first.responseProbs = std::vector<std::vector<double>>{{0.2, 0.3, 0.5}, {0.9, 0.1}};
    LatentClassProfile second;
    second.proportion = 0.6;
    second.responseProbs = std::vector<std::vector<double>>{{0.6, 0.4}};  // shorter than its labels
    r.profiles = {first, second};
    // Class indices count from zero, while the printed classes count from one. Index 1 occurs
    // three times, which is the count "3" in the report row for Class 2.
    r.assignments = {0, 1, 1, 0, 1};
    r.n = 5;
    return r;
}

// Rows run by class, then indicator, then category, so each class fills five rows. Row 7 is 5 + 2,
// the third smoker category of Class 2, for which only two probabilities exist. The labels decide
// how many rows there are, and a missing probability prints as a dash instead of dropping its row.
TEST(LatentClassPresenter, ResponseRowsExpandEveryCategoryOfEveryIndicatorPerClass) {
    const QList<QStringList> rows = LatentClassPresenter::responseRows(classResult());
    ASSERT_EQ(rows.size(), 10);  // 2 classes × (3 + 2) categories
    EXPECT_EQ(rows[0], (QStringList{"Class 1", "smoker", "1", ".200"}));
    EXPECT_EQ(rows[2], (QStringList{"Class 1", "smoker", "3", ".500"}));
    EXPECT_EQ(rows[4], (QStringList{"Class 1", "region", "south", ".100"}));
    EXPECT_EQ(rows[7], (QStringList{"Class 2", "smoker", "3", "—"}));
    EXPECT_EQ(rows[9], (QStringList{"Class 2", "region", "south", "—"}));

    const ReportItem item = LatentClassPresenter::reportItem(classResult());
    EXPECT_EQ(item.title, QStringLiteral("Latent Class Analysis: 2 Classes"));
    ASSERT_TRUE(item.extraTables);
    // The report carries the same rows as the screen, missing values included, so the two cannot
    // drift apart.
    EXPECT_EQ(item.extraTables->at(0).rows, rows);
    EXPECT_EQ(item.table->rows[1], (QStringList{"Class 2", ".600", "3"}));
}

// The table has a row for each class and variable that the result announces, 3 × 2 = 6, whatever
// the estimates hold. Class 1 lacks its second mean, Class 2 has no means at all and Class 3 has
// no profile, and each gap prints as a dash.
TEST(LatentClassPresenter, ProfileCardsPrintDashesForAbsentOrShortEstimates) {
    LatentClassResult r;
    r.mode = LatentMixtureMode::profile;
    r.classCount = 3;  // one profile fewer than the count
    r.variableNames = {"a", "b"};
    LatentClassProfile withMeans;
    withMeans.proportion = 0.5;
    withMeans.means = std::vector<double>{1.0};
    withMeans.standardDeviations = std::vector<double>{0.5, 0.25};
    LatentClassProfile without;
    without.proportion = 0.5;
    r.profiles = {withMeans, without};
    r.entropy = 0.8734;
    // An infinite criterion is treated like a NaN one: a dash on the tile and in the report
    // sentence.
    r.bic = std::numeric_limits<double>::infinity();
    LatentClassSnapshot s;
    s.hasColumns = true;
    s.hasRun = true;
    s.result = r;
    const FitResultPage page = LatentClassPresenter::present(s);
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("—"));      // BIC
    EXPECT_EQ(page.tiles[2].value, QStringLiteral(".873"));  // entropy is bounded by 1
    const FitCard* profiles = latentCard(page, QStringLiteral("profileCard"));
    ASSERT_NE(profiles, nullptr);
    const QList<QStringList>& rows = profiles->tables[0].rows;
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], (QStringList{"Class 1", "a", "1.000", "0.500"}));
    EXPECT_EQ(rows[1], (QStringList{"Class 1", "b", "—", "0.250"}));
    EXPECT_EQ(rows[2], (QStringList{"Class 2", "a", "—", "—"}));
    EXPECT_EQ(rows[5], (QStringList{"Class 3", "b", "—", "—"}));
    const FitCard* proportions = latentCard(page, QStringLiteral("proportionsCard"));
    EXPECT_EQ(proportions->tables[0].rows[2][1], QStringLiteral("—"));
    EXPECT_TRUE(page.reportItem->apaSummary.contains(QStringLiteral("BIC = —, relative entropy = .873.")));
}

// Four classes with estimates for three: the proportions stop early, the third class lacks its
// last mean, and one standardized-looking slot in the loadings is empty. The assignments put two
// cases in Class 1, one each in Classes 2 and 4, and none in Class 3.
FactorMixtureResult mixtureResult() {
    FactorMixtureResult r;
    r.classCount = 4;
    r.proportions = {0.4, 0.3, 0.2};  // shorter than K
    r.means = {{1, 2, 3}, {4, 5, 6}, {7, 8}};
    r.assignments = {0, 0, 1, 3};
    r.variableNames = {"v1", "v2", "v3"};
    r.entropy = 0.8734;
    r.n = 4;
    r.cfaLoadings = {{"g", "v1", 1.0, 0.8}, {"g", "v2", 0.9, std::nullopt}, {"g", "v3", 1.1, 0.75}};
    return r;
}

// The engine's names are replaced by the display names on the means, the loadings and in the
// report alike, provided there is one display name per engine name. With a different count no
// pairing is certain, so the engine's names stay in all three places.
TEST(LatentClassPresenter, FactorMixtureShowsDisplayNamesOnlyWhenTheyMatchTheEngineNames) {
    LatentClassSnapshot s;
    s.hasColumns = true;
    s.kind = LatentScreenKind::factorMixture;
    s.fmHasRun = true;
    s.fmResult = mixtureResult();
    s.fmDisplayNames = {QStringLiteral("item one"), QStringLiteral("item #2"), QStringLiteral("item 3")};
    FitResultPage page = LatentClassPresenter::present(s);
    const FitCard* means = latentCard(page, QStringLiteral("meansCard"));
    ASSERT_NE(means, nullptr);
    EXPECT_EQ(means->tables[0].headers, (QStringList{"Indicator", "Class 1", "Class 2", "Class 3", "Class 4"}));
    // The result stores means by class and the table shows them by indicator, so a row gathers one
    // position from each class: the third values are 3 and 6, then nothing for the short third
    // class or the absent fourth.
    EXPECT_EQ(means->tables[0].rows[2], (QStringList{"item 3", "3.000", "6.000", "—", "—"}));
    const FitCard* loadings = latentCard(page, QStringLiteral("loadingsCard"));
    EXPECT_EQ(loadings->tables[0].rows[1], (QStringList{"item #2", "0.900", "—"}));
    EXPECT_EQ(loadings->tables[0].rows[0][2], QStringLiteral(".800"));
    EXPECT_EQ(page.tiles[2].value, QStringLiteral(".873"));  // bounded form on the mixture tile
    const FitCard* proportions = latentCard(page, QStringLiteral("proportionsCard"));
    // The count comes from the assignments and not from the proportion, so Class 4 still shows its
    // one case while its missing proportion prints as "--".
    EXPECT_EQ(proportions->tables[0].rows[3], (QStringList{"Class 4", "--", "1"}));
    EXPECT_EQ(page.reportItem->extraTables->at(0).headers, means->tables[0].headers);

    // Two display names for three engine names: the engine's own names everywhere.
    s.fmDisplayNames = {QStringLiteral("item one"), QStringLiteral("item #2")};
    // This replaces the page that the card pointers above lead into, so the cards are looked up
    // again from here on.
    page = LatentClassPresenter::present(s);
    EXPECT_EQ(latentCard(page, QStringLiteral("meansCard"))->tables[0].rows[0][0], QStringLiteral("v1"));
    EXPECT_EQ(latentCard(page, QStringLiteral("loadingsCard"))->tables[0].rows[1][0], QStringLiteral("v2"));
    EXPECT_EQ(page.reportItem->extraTables->at(0).rows[2][0], QStringLiteral("v3"));
}

// The pooled CFA's Heywood caution names the neutral engine name; the screen names the item.
TEST(LatentClassPresenter, FactorMixtureHeywoodCautionNamesTheDisplayedItem) {
    LatentClassSnapshot s;
    s.hasColumns = true;
    s.kind = LatentScreenKind::factorMixture;
    s.fmHasRun = true;
    s.fmResult = mixtureResult();
    s.fmResult->readiness.status = AnalysisReadinessStatus::caution;
    // Only the second message contains an engine name. It is third in the engine's list, so the
    // third display name takes its place; the first message has to come through unchanged.
    s.fmResult->readiness.issues = {
        {AnalysisReadinessStatus::caution, "EM stopped without a clean convergence signal."},
        {AnalysisReadinessStatus::caution, "A negative estimated variance (Heywood case) was found for v3; inspect the solution."}};
    s.fmDisplayNames = {QStringLiteral("Sepal.Length"), QStringLiteral("Sepal.Width"), QStringLiteral("Petal.Length")};
    const FitResultPage page = LatentClassPresenter::present(s);
    const FitCard* diagnostics = latentCard(page, QStringLiteral("diagnosticsCard"));
    ASSERT_NE(diagnostics, nullptr);
    ASSERT_EQ(diagnostics->lines.size(), 2u);
    EXPECT_EQ(diagnostics->lines[0].detail, QStringLiteral("EM stopped without a clean convergence signal."));
    EXPECT_EQ(diagnostics->lines[1].detail,
              QStringLiteral("A negative estimated variance (Heywood case) was found for Petal.Length; inspect the solution."));
}

// ---- The window state: seeds, gates and runs ----

struct LatentScreensState : ::testing::Test {
    // Without a queue the runs in this fixture have finished when the call that starts them
    // returns, so tests read the results on the next line.
    LatentScreensState() { state = std::make_unique<StudioState>(fakes.services()); }
    void adopt(ImportedDataset data) { state->adoptDataset(std::move(data), QStringLiteral("Imported"), StudioScreen::overview, false); }
    // The import is itself a background job, so with a queue it has to be finished by hand before
    // the dataset can be read. An empty header list means the fixture was not loaded.
    void importFixture(const char* relative) {
        state->importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/") + QString::fromLatin1(relative));
        if (queue) queue->finishAll();
        ASSERT_FALSE(state->dataset().headers.empty()) << relative;
    }
    QSet<QString> names(std::initializer_list<const char*> list) {
        QSet<QString> out;
        for (const char* name : list) out.insert(QString::fromLatin1(name));
        return out;
    }

    // Declared before the state: members are destroyed in reverse order, so the services outlive
    // the state built on them.
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
    std::shared_ptr<QueuedTaskRunner> queue;  // set: background runs wait until finished by hand
};

TEST_F(LatentScreensState, InvarianceSeedKeepsNumericItemsAndPicksAGroupOfTwoToEightValues) {
    using zentra::testing::sequence;
    adopt(datasetOf({{"code", sequence(20)},  // 20 distinct numbers
                     {"site", testing::repeatCycle({"north", "south", "east"}, 20)},
                     {"wave", testing::repeatCycle({"1", "2"}, 20)},  // numeric, two values
                     {"x1", sequence(20, "", 7)},
                     {"label", testing::repeatCycle({"a", "b", "c", "d", "e", "f", "g", "h", "i"}, 20)}}));
    // "label" holds text and "gone" is not a column, so seeding removes both and keeps x1. It only
    // filters here and adds no items of its own, although other numeric columns exist.
    state->invItems.set(names({"x1", "label", "gone"}));
    state->invSeed();
    EXPECT_EQ(state->invItems(), names({"x1"}));
    EXPECT_EQ(state->invGroup(), QStringLiteral("site"));  // the first non-numeric one of 2..8 values
    state->invGroup.set(QStringLiteral("code"));          // an existing choice stays, whatever its count
    state->invSeed();
    EXPECT_EQ(state->invGroup(), QStringLiteral("code"));

    adopt(datasetOf({{"wave", testing::repeatCycle({"1", "2"}, 20)}, {"id", sequence(20)}}));
    // "site" belonged to the earlier dataset and is no column of this one, so the seed has to
    // replace it. "id" has 20 distinct values, too many for a group.
    state->invGroup.set(QStringLiteral("site"));
    state->invSeed();
    EXPECT_EQ(state->invGroup(), QStringLiteral("wave"));  // numeric, when nothing else qualifies
    // Both columns have 20 distinct values, so neither can serve as a group. The choice stays
    // empty, and without a group the run does not start.
    adopt(datasetOf({{"id", sequence(20)}, {"label", sequence(20, "p")}}));
    state->invSeed();
    EXPECT_TRUE(state->invGroup().isEmpty());
    state->runInvariance();
    EXPECT_FALSE(state->invHasRun());
}

TEST_F(LatentScreensState, TheGroupingVariableNeverCountsAsAnInvarianceItem) {
    importFixture("latent/holzinger_swineford_school.csv");
    // Pretend the group were numeric and chosen as an item too: it must stay out of gate and run.
    state->invItems.set(names({"x1", "x2", "x3"}));
    // x3 is now an item and the group at once. Taking it out of the items leaves x1 and x2, fewer
    // than the three a run needs.
    state->invGroup.set(QStringLiteral("x3"));
    state->runInvariance();
    EXPECT_FALSE(state->invHasRun());  // two items left: below the gate
    state->invGroup.set(QStringLiteral("school"));
    state->invItems.set(names({"x3", "x1", "x2", "school"}));
    // The chosen items are a set without order, so the run list has to be put in a fixed order,
    // and the grouping variable is dropped from it. The engine receives the same three names, as
    // checked below.
    EXPECT_EQ(state->invRunItems(), (QStringList{"x1", "x2", "x3"}));
    state->runInvariance();
    ASSERT_TRUE(state->invHasRun());
    ASSERT_TRUE(state->invResult());
    EXPECT_EQ(state->invResult()->variableNames, (std::vector<std::string>{"x1", "x2", "x3"}));
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Fitting configural, metric, and scalar models…"));

    // lavaan, one factor by school (mixture_reference.json "invariance" → "visual").
    const nlohmann::json& ref = mixtureReference()["invariance"]["visual"];
    const MeasurementInvarianceResult& r = *state->invResult();
    ASSERT_EQ(r.levels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The fit is iterative, so χ² and CFI are compared within 1e-4 of the reference. Degrees
        // of freedom are counts and must match exactly.
        EXPECT_NEAR(r.levels[i].chiSquare, ref["levels"][i]["chisq"].get<double>(), 1e-4) << i;
        EXPECT_EQ(r.levels[i].degreesOfFreedom, ref["levels"][i]["df"].get<std::int64_t>()) << i;
        EXPECT_NEAR(r.levels[i].cfi, ref["levels"][i]["cfi"].get<double>(), 1e-4) << i;
    }
    EXPECT_EQ(r.groupSizes, (std::vector<std::int64_t>{145, 156}));
    // The only step here that goes from the live state through the snapshot to the page, so it
    // also covers the copying in between.
    const FitResultPage page = InvariancePresenter::present(InvariancePresenter::snapshot(*state));
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("Holds"));
    EXPECT_EQ(page.tiles[2].value, QStringLiteral("Fails"));
}

// Capitals come before small letters in code point order, so the names sort as A, D, b, c, e. The
// seed takes the first four and leaves out e. The class count of 9 is brought down to 6, the upper
// end of the range.
TEST_F(LatentScreensState, LatentSeedFillsInCodePointOrderAndClampsTheClassCount) {
    using zentra::testing::sequence;
    adopt(datasetOf({{"b", sequence(12, "", 5)}, {"A", sequence(12, "", 4)}, {"c", sequence(12, "", 3)},
                     {"D", sequence(12, "", 6)}, {"e", sequence(12, "", 2)}}));
    state->lcClassCount.set(9);
    state->lcSeed();
    EXPECT_EQ(state->lcItems(), names({"A", "D", "b", "c"}));
    EXPECT_EQ(state->lcClassCount(), 6);

    adopt(datasetOf({{"z", sequence(12, "", 3)}, {"a", sequence(12, "", 3)}, {"b", sequence(12, "", 3)}, {"c", sequence(12, "", 3)},
                     {"d", sequence(12, "", 3)}, {"e", sequence(12, "", 3)}, {"f", sequence(12, "", 3)}}));
    state->lcItems.set(names({"z", "gone"}));
    state->lcSeed();
    // "z" is still a column and stays, while "gone" is dropped. The first four names, a to d, then
    // join it, giving five: an item that was kept does not count towards the four.
    EXPECT_EQ(state->lcItems(), names({"z", "a", "b", "c", "d"}));

    // The factor mixture does not seed: a class count of 9 starts nothing, nor do two items.
    state->lcKind.set(LatentScreenKind::factorMixture);
    state->lcClassCount.set(9);
    state->runFactorMixture();
    EXPECT_FALSE(state->fmHasRun());
    // The count is valid again, so this time only the number of items can hold the run back. Each
    // refusal is tested with the other condition met.
    state->lcClassCount.set(3);
    state->lcItems.set(names({"a", "b"}));
    state->runFactorMixture();
    EXPECT_FALSE(state->fmHasRun());
}

TEST_F(LatentScreensState, IrisProfilesAgreeWithMclust) {
    importFixture("latent/iris.csv");
    state->lcSeed();  // the four measurements; Species is text
    EXPECT_EQ(state->lcItems(), names({"Petal.Length", "Petal.Width", "Sepal.Length", "Sepal.Width"}));
    state->lcClassCount.set(3);
    state->runLatentClass();
    ASSERT_TRUE(state->lcResult());
    const LatentClassResult& r = *state->lcResult();
    const nlohmann::json& ref = mixtureReference()["profile_iris"][1];  // mclust VVI, G = 3
    EXPECT_NEAR(r.logLikelihood, ref["loglik"].get<double>(), 1e-3);
    ASSERT_EQ(r.profiles.size(), 3u);
    std::vector<double> proportions;
    for (const LatentClassProfile& p : r.profiles) proportions.push_back(p.proportion);
    std::vector<double> expected = ref["proportions"].get<std::vector<double>>();
    // The order in which a mixture numbers its classes is arbitrary, so both lists are sorted
    // before they are compared pair by pair.
    std::sort(proportions.begin(), proportions.end());
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(proportions[i], expected[i], 1e-3);
    // The engine gets the variables in the dataset's column order, with Sepal.Length first, and
    // not in the code point order used for seeding, which would begin with Petal.Length.
    EXPECT_EQ(r.variableNames, (std::vector<std::string>{"Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width"}));
}

// Twelve rows, of which the third has "NA" and the tenth a blank in q1, leave 12 - 2 = 10. Passed
// on as plain text, those markers would count as answers and add categories of their own. The
// labels keep the order of first appearance, so "yes" comes before "no".
TEST_F(LatentScreensState, ClassModeHandsMissingMarkersOverAsMissing) {
    adopt(datasetOf({{"q1", {"yes", "no", "NA", "yes", "no", "yes", "no", "yes", "no", "", "yes", "no"}},
                     {"q2", {"a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b"}}}));
    // Set before seeding, because the kind decides which columns qualify: text columns such as
    // these are taken in this mode, while the profile seed leaves text out.
    state->lcKind.set(LatentScreenKind::classes);
    state->lcSeed();
    EXPECT_EQ(state->lcItems(), names({"q1", "q2"}));
    state->runLatentClass();
    ASSERT_TRUE(state->lcResult());
    EXPECT_EQ(state->lcResult()->n, 10);  // "NA" and the blank cell drop their rows
    ASSERT_TRUE(state->lcResult()->categoryLabels);
    EXPECT_EQ(state->lcResult()->categoryLabels->at(0), (std::vector<std::string>{"yes", "no"}));
}

struct LatentQueuedRuns : LatentScreensState {
    // The base constructor has already built a state with the default runner. The queue is put
    // into the services first and the state then built again, so that the state in use hands its
    // jobs to the queue.
    LatentQueuedRuns() {
        queue = std::make_shared<QueuedTaskRunner>();
        fakes.tasks = queue;
        state = std::make_unique<StudioState>(fakes.services());
    }
};

TEST_F(LatentQueuedRuns, SweepRowsForEarlierChoicesAreDroppedAndTheSweepLeavesTheSingleFitAlone) {
    importFixture("latent/iris_measurements.csv");
    state->lcSeed();
    state->runLatentSweep();
    EXPECT_TRUE(state->isComputing());
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Comparing 2–6 classes…"));
    EXPECT_TRUE(state->computingCancellable());
    // A setup change while the sweep runs: its rows describe choices that are gone.
    state->lcInvalidate();
    EXPECT_FALSE(state->isComputing());
    queue->finishAll();
    EXPECT_FALSE(state->lcSweepRows());

    state->runLatentSweep();
    queue->finishAll();
    ASSERT_TRUE(state->lcSweepRows());
    // K runs from 2 to 6, which makes five rows, and the row for K is at index K - 2.
    ASSERT_EQ(state->lcSweepRows()->size(), 5u);
    EXPECT_EQ(state->lcSweepRows()->front().k, 2);
    const nlohmann::json& ref = mixtureReference()["profile_iris"];
    EXPECT_NEAR(state->lcSweepRows()->at(0).logLik, ref[0]["loglik"].get<double>(), 1e-3);
    EXPECT_NEAR(state->lcSweepRows()->at(1).logLik, ref[1]["loglik"].get<double>(), 1e-3);
    // A finished comparison leaves the single fit untouched: it neither marks it as run nor gives
    // it a result.
    EXPECT_FALSE(state->lcHasRun());
    EXPECT_FALSE(state->lcResult());

    // "Use K" while a fit runs starts nothing; the single fit keeps the comparison.
    state->lcClassCount.set(3);
    state->runLatentClass();
    // The second call comes while the first is still queued and is turned away, so one job is
    // waiting, not two.
    state->runLatentClass();
    EXPECT_EQ(queue->jobs.size(), 1u);
    queue->finishAll();
    EXPECT_TRUE(state->lcResult());
    // Fitting one class count keeps the comparison, unlike a change to the set-up.
    EXPECT_TRUE(state->lcSweepRows());
}

// Cancelling clears the run flag as well as the computing flag. With the run flag left set and no
// result, the page would show the failure card instead of the set-up card. The cancelled job still
// finishes in the queue, and its late result has to be dropped.
TEST_F(LatentQueuedRuns, CancelOnTheOverlayStopsTheFitAndReturnsToSetup) {
    importFixture("latent/holzinger_swineford_school.csv");
    state->invItems.set(names({"x1", "x2", "x3"}));
    state->runInvariance();
    ASSERT_TRUE(state->computingCancellable());
    state->cancelComputing();
    EXPECT_FALSE(state->isComputing());
    EXPECT_FALSE(state->invHasRun());
    queue->finishAll();
    EXPECT_FALSE(state->invResult());

    state->lcSeed();
    state->lcKind.set(LatentScreenKind::factorMixture);
    // Items are set by hand after the kind, because the factor mixture does not seed and the
    // earlier seed may have chosen others.
    state->lcItems.set(names({"x1", "x2", "x3"}));
    state->runFactorMixture();
    // The display names are recorded when the run starts, before any result exists, so they
    // describe the items this fit was given.
    EXPECT_EQ(state->fmDisplayNames(), (QStringList{"x1", "x2", "x3"}));
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Fitting factor mixture…"));
    // Closing the window has the same effect as cancelling: the job that finishes afterwards
    // leaves no result behind.
    state->cancelAllRuns();  // the window closes
    queue->finishAll();
    EXPECT_FALSE(state->fmResult());
}

}  // namespace
}  // namespace zentra::latent_screens_test
