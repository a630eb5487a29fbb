// The multivariate tests screen without a display: its formatters, its warn texts and seeding,
// the choices it keeps apart (the group factor out of the outcomes, the canonical sets
// disjoint), results kept by choices and data and computed on the runner when large, tables
// that survive a short result, and MANOVA, discriminant analysis and canonical correlation on
// iris and mtcars against R (tools/multivariate_reference.R: manova, MASS::lda, cancor).

#include "app/state/multivariate_fit.h"
#include "app/state/screens/multivariate_formatters.h"
#include "app/state/screens/multivariate_presenter.h"
#include "app/state/studio_state.h"
#include "core/import/spreadsheet_importer.h"
#include "tests/support/reference_values.h"
#include "tests/app/state/project_test_support.h"
#include "tests/app/state/state_over_data.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

namespace zentra::multivariate_presenter_test {

using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;
namespace MP = MultivariatePresenter;

const std::string mvFixtureDir = std::string(ZENTRA_FIXTURES_DIR) + "/screens/multivariate/";

std::vector<double> mvReference(const std::string& key) { return test::referenceValues(mvFixtureDir + "multivariate_reference.txt", key); }

// A window state over a CSV text, with an optional runner that holds every background run.
struct MvState : testing::StateOverData {
    explicit MvState(const QString& csv, std::shared_ptr<QueuedTaskRunner> runner = nullptr)
        : StateOverData(csv, StudioScreen::multivariate, std::move(runner)) {}
    explicit MvState(const std::string& fixture) : StateOverData(mvFixtureDir + fixture, StudioScreen::multivariate) {}
    MultivariatePage page() const { return MP::present(MP::snapshot(*state)); }
    // The first line's detail of the only card, or the titles of the cards.
    QString warning() const {
        const auto p = page();
        if (p.page.cards.size() != 1 || p.page.cards.front().objectName != QLatin1String("checkSetupCard")) return QStringLiteral("(no warning)");
        return p.page.cards.front().lines.front().detail;
    }
    QString firstCard() const {
        const auto p = page();
        return p.page.cards.empty() ? QString() : p.page.cards.front().objectName;
    }
};

// Five numeric variables A..E in this column order after the two grouping candidates.
QString fiveNumericCsv() {
    QString csv = QStringLiteral("G1,A,B,G2,C,D,E\n");
    const char* g1[] = {"x", "y", "z"};
    const char* g2[] = {"p", "q"};
    for (int i = 0; i < 24; ++i) {
        const double t = i;
        csv += QString::fromLatin1(g1[i % 3]) + QLatin1Char(',') + QString::number(std::sin(t) * 3 + i % 3, 'f', 4) + QLatin1Char(',') +
               QString::number(std::cos(t * 1.3) * 2 + (i % 3) * 0.5, 'f', 4) + QLatin1Char(',') + QString::fromLatin1(g2[i % 2]) +
               QLatin1Char(',') + QString::number(std::sin(t * 0.7) + t * 0.1, 'f', 4) + QLatin1Char(',') +
               QString::number(std::cos(t * 2.1) + t * 0.05, 'f', 4) + QLatin1Char(',') + QString::number(std::sin(t * 3.1) * 4, 'f', 4) +
               QLatin1Char('\n');
    }
    return csv;
}

QSet<QString> names(std::initializer_list<const char*> list) {
    QSet<QString> out;
    for (const char* n : list) out.insert(QString::fromLatin1(n));
    return out;
}

// ---- Formatters ----

TEST(MultivariateFormat, TablesOfTheFourFormatters) {
    using namespace MultivariateFormat;
    struct Case {
        QString got, want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {fmt(0.81234, 4), QStringLiteral("0.8123")},
        {fmt(501.3, 0), QStringLiteral("501")},
        {fmt(-0.4567, 3), QStringLiteral("-0.457")},
        {fmt(-0.0001, 3), QStringLiteral("-0.000")},  // the "%.3f" text, sign kept
        {fmt(nan, 2), QStringLiteral("--")},
        {fmt(-inf, 2), QStringLiteral("--")},
        {fmtBounded(0.81234, 3), QStringLiteral(".812")},
        {fmtBounded(0.412, 3), QStringLiteral(".412")},
        {fmtBounded(-0.05, 2), QStringLiteral("-.05")},
        {fmtBounded(-0.4, 3), QStringLiteral("-.400")},
        {fmtBounded(1.0, 3), QStringLiteral("1.000")},
        {fmtBounded(12.5, 1), QStringLiteral("12.5")},
        {fmtBounded(inf, 3), QStringLiteral("--")},
        {pTxt(0.0004), QStringLiteral("p < .001")},
        {pTxt(0.2), QStringLiteral("p = .200")},
        {pTxt(0.05), QStringLiteral("p = .050")},
        {pTxt(0.001), QStringLiteral("p = .001")},
        {pTxt(1.0), QStringLiteral("p = 1.000")},
        {pTxt(nan), QStringLiteral("--")},
        {pCell(0.0004), QStringLiteral("< .001*")},
        {pCell(0.012), QStringLiteral(".012*")},
        {pCell(0.0312), QStringLiteral(".031*")},
        {pCell(0.0499), QStringLiteral(".050*")},  // starred by the value, not by its text
        {pCell(0.05), QStringLiteral(".050")},
        {pCell(0.2), QStringLiteral(".200")},
        {pCell(1.0), QStringLiteral("1.000")},
        {pCell(1.5), QStringLiteral("1.500")},
        {pCell(nan), QStringLiteral("--")},
        {percent(0.8734), QStringLiteral("87.3%")},
        {percent(1.0), QStringLiteral("100.0%")},
        {percent(nan), QStringLiteral("--")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(MultivariatePresenter, TestTitlesRoundTripExactly) {
    EXPECT_EQ(MP::testFromTitle(QStringLiteral("MANOVA")), MVTest::manova);
    EXPECT_EQ(MP::testFromTitle(QStringLiteral("Discriminant (LDA)")), MVTest::discriminant);
    EXPECT_EQ(MP::testFromTitle(QStringLiteral("Canonical correlation")), MVTest::canonical);
    EXPECT_EQ(MP::testFromTitle(QStringLiteral("manova")), std::nullopt);
    EXPECT_EQ(MP::testFromTitle(QStringLiteral("Canonical  correlation")), std::nullopt);
}

// ---- Seeding and the choices kept apart ----

TEST(MultivariateState, SeedingFillsOnlyEmptyChoicesAndKeepsTheGroupAndSetsApart) {
    MvState s(fiveNumericCsv());
    StudioState& st = *s.state;
    ASSERT_EQ(st.numericVariables().size(), 5u);
    st.mvSeed();
    EXPECT_EQ(st.mvGroup(), QStringLiteral("G1"));
    EXPECT_EQ(st.mvVars(), names({"A", "B"}));
    EXPECT_EQ(st.mvSetX(), names({"A", "B"}));
    EXPECT_EQ(st.mvSetY(), names({"C", "D"}));
    EXPECT_FALSE(st.mvHasRun());

    // A non-empty choice stays as it is, even a name no longer in the data.
    st.mvVars.set(names({"gone"}));
    st.mvSeed();
    EXPECT_EQ(st.mvVars(), names({"gone"}));

    // Ticking a variable into set Y takes it out of set X; the panel offers each set only the
    // variables the other has not taken.
    st.mvTest.set(MVTest::canonical);
    st.mvToggle(StudioState::MvList::setY, QStringLiteral("A"));
    EXPECT_EQ(st.mvSetX(), names({"B"}));
    EXPECT_EQ(st.mvSetY(), names({"A", "C", "D"}));
    const auto setup = MP::presentSetup(st);
    ASSERT_EQ(setup.lists.size(), 2u);
    QStringList offeredX;
    for (const auto& row : setup.lists[0].rows) offeredX << row.name;
    EXPECT_EQ(offeredX, (QStringList{QStringLiteral("B"), QStringLiteral("E")}));
    EXPECT_EQ(setup.runLabel, QStringLiteral("Run Canonical correlation"));
    // Sets overlapping by other means (a project of older choices) are still run disjoint.
    st.mvSetX.set(names({"A", "B"}));
    EXPECT_EQ(st.mvFitKey().first, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(st.mvFitKey().second, (QStringList{QStringLiteral("C"), QStringLiteral("D")}));
}

TEST(MultivariateState, TheGroupFactorIsNeverAnOutcomeOrPredictor) {
    // mtcars: cyl is numeric and a grouping candidate at once.
    MvState s(std::string("mtcars.csv"));
    StudioState& st = *s.state;
    st.mvVars.set(names({"mpg", "cyl", "hp"}));
    st.mvChooseGroup(QStringLiteral("cyl"));
    EXPECT_EQ(st.mvVars(), names({"mpg", "hp"}));
    const auto setup = MP::presentSetup(st);
    ASSERT_EQ(setup.lists.size(), 1u);
    EXPECT_EQ(setup.lists[0].caption, QStringLiteral("OUTCOMES (2+ numeric)"));
    for (const auto& row : setup.lists[0].rows) EXPECT_NE(row.name, QStringLiteral("cyl"));
    // A stale pairing (set before the rule) is still run without the group factor.
    st.mvVars.set(names({"mpg", "cyl", "hp"}));
    EXPECT_EQ(st.mvFitKey().first, (QStringList{QStringLiteral("mpg"), QStringLiteral("hp")}));
    // With no group chosen yet, the seed's outcomes skip the group it picks.
    MvState fresh(std::string("mtcars.csv"));
    fresh.state->mvSeed();
    EXPECT_FALSE(fresh.state->mvVars().contains(fresh.state->mvGroup()));
    EXPECT_EQ(fresh.state->mvVars().size(), 2);
}

// ---- The state blocks and their warn texts ----

TEST(MultivariatePresenter, WarnTextsFollowTheChoicesAndTheRun) {
    MvState s(fiveNumericCsv());
    StudioState& st = *s.state;
    st.mvSeed();
    auto p = s.page();
    EXPECT_EQ(p.methods, (QStringList{QStringLiteral("MANOVA"), QStringLiteral("Discriminant (LDA)"), QStringLiteral("Canonical correlation")}));
    EXPECT_EQ(p.methodIndex, 0);
    EXPECT_EQ(p.page.title, QStringLiteral("MANOVA"));
    EXPECT_EQ(p.page.subtitle, QStringLiteral("Compare groups on several numeric outcomes at once."));
    ASSERT_EQ(s.firstCard(), QStringLiteral("readyCard"));
    EXPECT_TRUE(p.page.seedsOnShow);
    EXPECT_EQ(p.page.cards.front().tag, QStringLiteral("Setup on the right"));
    EXPECT_EQ(p.page.cards.front().lines.front().detail, QStringLiteral("Pick the fields for MANOVA in the Setup panel, then Run."));

    // One outcome: MANOVA stores nothing and says what it needs; the same single variable is
    // enough for the discriminant analysis.
    st.mvToggle(StudioState::MvList::vars, QStringLiteral("B"));
    st.runMV();
    EXPECT_TRUE(st.mvHasRun());
    EXPECT_EQ(s.warning(), MP::manovaNeeds);
    st.mvChooseTest(MVTest::discriminant);
    EXPECT_EQ(s.firstCard(), QStringLiteral("readyCard"));
    EXPECT_EQ(s.page().page.cards.front().lines.front().detail,
              QStringLiteral("Pick the fields for Discriminant (LDA) in the Setup panel, then Run."));
    st.runMV();
    ASSERT_TRUE(st.mvShownFit() && st.mvShownFit()->discriminant);
    EXPECT_EQ(s.firstCard(), QStringLiteral("functionsCard"));
    // Choosing the test that is chosen changes nothing; another one hides the result at once.
    st.mvChooseTest(MVTest::discriminant);
    EXPECT_TRUE(st.mvHasRun());
    st.mvChooseTest(MVTest::manova);
    EXPECT_FALSE(st.mvHasRun());
    EXPECT_EQ(s.firstCard(), QStringLiteral("readyCard"));

    // No group factor: discriminant analysis says what it needs.
    st.mvChooseTest(MVTest::discriminant);
    st.mvGroup.set(QString());
    st.runMV();
    EXPECT_EQ(s.warning(), MP::discriminantNeeds);

    // Canonical correlation with an empty set Y.
    st.mvChooseTest(MVTest::canonical);
    st.mvSetY.set({});
    st.runMV();
    EXPECT_EQ(s.warning(), MP::canonicalNeeds);

    // One numeric variable: the two-variable warning, even right after a Run.
    MvState one(QStringLiteral("g,x,label\na,1,p\nb,2,q\na,3,p\nb,5,q\na,4,r\nb,6,q\n"));
    one.state->mvSeed();
    one.state->runMV();
    EXPECT_EQ(one.warning(), MP::needTwoNumeric);
}

TEST(MultivariatePresenter, ABlockedManovaSaysItsFirstBlockingReason) {
    MultivariateSnapshot snap;
    snap.hasColumns = true;
    snap.numericCount = 3;
    snap.hasRun = true;
    MvFit fit;
    MANOVAResult blocked;
    blocked.readiness.status = AnalysisReadinessStatus::blocked;
    blocked.readiness.issues = {{AnalysisReadinessStatus::caution, "Small groups."}};
    fit.manova = blocked;
    snap.fit = fit;
    auto detail = [&] { return MP::present(snap).page.cards.front().lines.front().detail; };
    EXPECT_EQ(detail(), MP::manovaBlocked);
    blocked.readiness.issues.push_back({AnalysisReadinessStatus::blocked, "The error matrix is singular."});
    blocked.readiness.issues.push_back({AnalysisReadinessStatus::blocked, "Too few cases."});
    snap.fit->manova = blocked;
    EXPECT_EQ(detail(), QStringLiteral("The error matrix is singular."));
    EXPECT_FALSE(MP::present(snap).page.reportItem);
    // A canonical result without correlations is no result.
    snap.test = MVTest::canonical;
    snap.fit->canonical = CanonicalCorrelationResult{};
    EXPECT_EQ(detail(), MP::canonicalNeeds);
}

// ---- Findings and tables ----

TEST(MultivariatePresenter, ManovaFindingFormatsEveryNumberItsOwnWay) {
    MANOVAResult r;
    r.groupFactorName = "school";
    r.numberOfGroups = 3;
    r.numberOfDependentVariables = 4;
    r.n = 260;
    r.pillai = MANOVATestStatistic{"Pillai's trace", 0.2012, 4.1, 8, 510, 0.0312};
    r.wilks = MANOVATestStatistic{"Wilks' lambda", 0.81234, std::nan(""), 9, 501.3, 0.0004};
    r.hotellingLawley = MANOVATestStatistic{"Hotelling-Lawley trace", 0.22, 3.9, 8, 506, 0.05};
    r.roy = MANOVATestStatistic{"Roy's largest root", 0.15, 9.6, 4, 255, 0.2};
    const ReportItem item = MP::manovaReport(r);
    EXPECT_EQ(item.title, QStringLiteral("MANOVA: outcomes by school"));
    EXPECT_EQ(item.apaSummary, QStringLiteral("A one-way MANOVA tested 4 outcomes across 3 levels of school (N = 260). Wilks' lambda = .812, "
                                              "F(9, 501) = --, p < .001; Pillai's trace = .201, p = .031."));
    ASSERT_TRUE(item.table);
    EXPECT_EQ(item.table->headers, (QStringList{"Test", "Statistic", "Approx F", "df1", "df2", "p"}));
    EXPECT_EQ(item.table->rows[0], (QStringList{"Pillai's trace", "0.2012", "4.100", "8", "510", ".031*"}));
    // Wilks' lambda lies between 0 and 1: no leading zero. Pillai's trace and the other two can
    // pass 1 and keep theirs.
    EXPECT_EQ(item.table->rows[1], (QStringList{"Wilks' lambda", ".8123", "--", "9", "501", "< .001*"}));
    EXPECT_EQ(item.table->rows[2].last(), QStringLiteral(".050"));
    EXPECT_EQ(item.caution, QStringLiteral("A multivariate group difference is association, not causation. Follow up with univariate tests cautiously."));

    MultivariateSnapshot snap;
    snap.hasColumns = true;
    snap.numericCount = 4;
    snap.hasRun = true;
    snap.fit = MvFit{};
    snap.fit->manova = r;
    const auto page = MP::present(snap).page;
    ASSERT_EQ(page.tiles.size(), 4u);
    EXPECT_EQ(page.tiles[3].value, QStringLiteral("p < .001"));
    EXPECT_EQ(page.tiles[0].detail, QStringLiteral("school"));
    EXPECT_EQ(page.cards.front().title, QStringLiteral("Multivariate tests of school"));
    EXPECT_EQ(page.cards.front().tables.front().rows[1][3], QStringLiteral("9, 501"));
}

TEST(MultivariatePresenter, DiscriminantAndCanonicalTablesSurviveAShortResult) {
    DiscriminantResult d;
    d.predictorNames = {"x1", "x2", "x3"};
    d.casesUsed = 150;
    d.predictorCount = 3;
    d.groupCount = 3;
    d.functionCount = 2;
    d.eigenvalues = {4.5};                 // one entry short
    d.proportionOfTrace = {0.8734, 0.1266};
    d.canonicalCorrelations = {0.8126};    // one entry short
    d.standardizedCoefficients = {{-0.4567, 0.2}, {0.9}};  // second row short, third missing
    d.resubstitutionAccuracy = 1.0;
    d.misclassifiedCount = 0;
    MultivariateSnapshot snap;
    snap.hasColumns = true;
    snap.numericCount = 3;
    snap.hasRun = true;
    snap.test = MVTest::discriminant;
    snap.group = QStringLiteral("Species");
    snap.fit = MvFit{};
    snap.fit->discriminant = d;
    const auto page = MP::present(snap).page;
    ASSERT_EQ(page.tiles.size(), 4u);
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("100.0%"));
    EXPECT_EQ(page.tiles[2].value, QStringLiteral("0"));
    EXPECT_EQ(page.tiles[2].detail, QStringLiteral("of 150"));
    EXPECT_EQ(page.tiles[3].value, QStringLiteral("87.3%"));
    const FitTable& functions = page.cards[0].tables.front();
    EXPECT_EQ(functions.rows[0], (QStringList{"LD1", "4.500", "87.3%", "0.813"}));
    EXPECT_EQ(functions.rows[1], (QStringList{"LD2", "—", "12.7%", "—"}));
    const FitTable& weights = page.cards[1].tables.front();
    EXPECT_EQ(weights.headers, (QStringList{"Predictor", "LD1", "LD2"}));
    EXPECT_EQ(weights.widths, (QList<int>{130, 80, 80}));
    EXPECT_EQ(weights.rows[0], (QStringList{"x1", "-0.457", "0.200"}));
    EXPECT_EQ(weights.rows[1], (QStringList{"x2", "0.900", "—"}));
    EXPECT_EQ(weights.rows[2], (QStringList{"x3", "—", "—"}));
    ASSERT_TRUE(page.reportItem);
    EXPECT_EQ(page.reportItem->title, QStringLiteral("Discriminant analysis by Species"));
    EXPECT_EQ(page.reportItem->apaSummary,
              QStringLiteral("A linear discriminant analysis separated 3 groups using 3 predictors (N = 150). 2 function(s); the first "
                             "explained 87.3% of between-group variance (canonical r = .81). Resubstitution accuracy was 100.0%."));

    CanonicalCorrelationResult c;
    c.pCount = 3;
    c.qCount = 2;
    c.casesUsed = 80;
    c.functionCount = 2;
    c.canonicalCorrelations = {0.7118, 0.3};
    c.functions = {{0.7118, 0.5, 0.4123, 87.456, 12, 0.00002}, {0.3, 0.1, 0.91, 3.2, 2, 0.2}};
    const ReportItem item = MP::canonicalReport(c);
    EXPECT_EQ(item.title, QStringLiteral("Canonical correlation: X vs Y"));
    EXPECT_EQ(item.apaSummary, QStringLiteral("A canonical correlation analysis related 3 X variables to 2 Y variables (N = 80). The first "
                                              "canonical correlation was .712, Wilks' lambda = .412, chi-square(12) = 87.46, p < .001."));
    EXPECT_EQ(item.table->rows[0], (QStringList{"CV1", ".712", ".412", "87.46", "12", "< .001*"}));
    EXPECT_EQ(item.table->rows[1], (QStringList{"CV2", ".300", ".910", "3.20", "2", ".200"}));
    // Fewer function tests than correlations: the table keeps to the tests it has.
    c.functions.resize(1);
    snap.test = MVTest::canonical;
    snap.fit->canonical = c;
    const auto canonicalPage = MP::present(snap).page;
    EXPECT_EQ(canonicalPage.tiles[1].value, QStringLiteral(".712"));
    EXPECT_EQ(canonicalPage.tiles[2].value, QStringLiteral("3"));
    EXPECT_EQ(canonicalPage.cards.front().tables.front().rows.size(), 1);
}

// ---- Results kept by choices and data; large data on the runner ----

TEST(MultivariateState, ARunOfUnchangedChoicesComputesNothingAndAnEditOfTheDataDoes) {
    auto runner = std::make_shared<QueuedTaskRunner>();
    MvState s(fiveNumericCsv(), runner);
    StudioState& st = *s.state;
    st.mvBackgroundCells = 0;  // every fit goes to the runner
    st.mvSeed();
    st.runMV();
    ASSERT_EQ(runner->jobs.size(), 1u);
    EXPECT_TRUE(st.isComputing());
    EXPECT_EQ(st.computingLabel(), QStringLiteral("Running the MANOVA…"));
    EXPECT_EQ(s.firstCard(), QStringLiteral("runningCard"));
    st.runMV();  // asked again while it runs: nothing more starts
    EXPECT_EQ(runner->jobs.size(), 1u);
    runner->finishAll();
    const MvFit* kept = st.mvFit().get();
    ASSERT_TRUE(kept && kept->manova);
    EXPECT_EQ(s.firstCard(), QStringLiteral("manovaCard"));

    // Away and back: the same choices run again show the kept result without a run.
    st.mvToggle(StudioState::MvList::vars, QStringLiteral("C"));
    EXPECT_EQ(s.firstCard(), QStringLiteral("readyCard"));
    st.mvToggle(StudioState::MvList::vars, QStringLiteral("C"));
    st.runMV();
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_EQ(st.mvFit().get(), kept);
    EXPECT_EQ(s.firstCard(), QStringLiteral("manovaCard"));

    // An edit of the data: the kept result no longer describes it.
    st.updateDatasetCell(0, 1, QStringLiteral("42"));
    EXPECT_EQ(st.mvShownFit(), nullptr);
    EXPECT_EQ(s.firstCard(), QStringLiteral("readyCard"));
    st.runMV();
    ASSERT_EQ(runner->jobs.size(), 1u);
    runner->finishAll();
    EXPECT_NE(st.mvFit().get(), kept);
    EXPECT_EQ(s.firstCard(), QStringLiteral("manovaCard"));
}

TEST(MultivariateState, AChoiceChangedWhileARunIsInFlightNeverShowsItsResult) {
    auto runner = std::make_shared<QueuedTaskRunner>();
    MvState s(fiveNumericCsv(), runner);
    StudioState& st = *s.state;
    st.mvBackgroundCells = 0;
    st.mvSeed();
    st.runMV();
    ASSERT_EQ(runner->jobs.size(), 1u);
    // Another outcome and Run again while the first is on its way: not raced by a second run.
    st.mvToggle(StudioState::MvList::vars, QStringLiteral("E"));
    st.runMV();
    EXPECT_EQ(runner->jobs.size(), 1u);
    // The first lands: not shown, and the current choices are computed next.
    ASSERT_TRUE(runner->finishNext());
    EXPECT_EQ(st.mvShownFit(), nullptr);
    ASSERT_EQ(runner->jobs.size(), 1u);
    runner->finishAll();
    ASSERT_NE(st.mvShownFit(), nullptr);
    EXPECT_EQ(st.mvShownFit()->key.first, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E")}));
    EXPECT_EQ(st.mvShownFit()->manova->numberOfDependentVariables, 3);

    // Cancel: back to "Ready to run", and the result that lands later is not shown.
    st.mvToggle(StudioState::MvList::vars, QStringLiteral("C"));
    st.runMV();
    ASSERT_EQ(runner->jobs.size(), 1u);
    st.cancelComputing();
    EXPECT_FALSE(st.mvHasRun());
    EXPECT_FALSE(st.isComputing());
    runner->finishAll();
    EXPECT_EQ(s.firstCard(), QStringLiteral("readyCard"));
}

// ---- Against R ----

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::abs(want[i]))) << what << "[" << i << "]";
}

void expectManova(StudioState& st, const std::string& key) {
    const MvFit* fit = st.mvShownFit();
    ASSERT_TRUE(fit && fit->manova) << key;
    const MANOVAResult& r = *fit->manova;
    EXPECT_EQ(r.n, static_cast<std::int64_t>(mvReference(key + ".n")[0]));
    const std::pair<const std::optional<MANOVATestStatistic>*, const char*> stats[] = {
        {&r.pillai, ".pillai"}, {&r.wilks, ".wilks"}, {&r.hotellingLawley, ".hotellinglawley"}, {&r.roy, ".roy"}};
    for (const auto& [stat, suffix] : stats) {
        ASSERT_TRUE(*stat) << key << suffix;
        const auto& s = **stat;
        const std::vector<double> want = mvReference(key + suffix);
        expectNear({s.statistic, s.approxF, s.dfNumerator, s.dfDenominator}, {want[0], want[1], want[2], want[3]}, 1e-8, key + suffix);
        // Tiny p values: compare their orders of magnitude.
        EXPECT_NEAR(std::log10(s.pValue), std::log10(want[4]), 1e-4) << key << suffix;
    }
}

void expectDiscriminant(StudioState& st, const std::string& key) {
    const MvFit* fit = st.mvShownFit();
    ASSERT_TRUE(fit && fit->discriminant) << key;
    const DiscriminantResult& r = *fit->discriminant;
    expectNear(r.eigenvalues, mvReference(key + ".eigen"), 1e-7, key + ".eigen");
    expectNear(r.proportionOfTrace, mvReference(key + ".trace"), 1e-8, key + ".trace");
    expectNear(r.canonicalCorrelations, mvReference(key + ".canonical"), 1e-8, key + ".canonical");
    std::vector<double> weights;
    for (const auto& row : r.standardizedCoefficients) weights.insert(weights.end(), row.begin(), row.end());
    expectNear(weights, mvReference(key + ".standardized"), 1e-7, key + ".standardized");
    EXPECT_NEAR(r.resubstitutionAccuracy, mvReference(key + ".accuracy")[0], 1e-12);
    EXPECT_EQ(r.misclassifiedCount, static_cast<std::int64_t>(mvReference(key + ".misclassified")[0]));
    EXPECT_EQ(r.casesUsed, static_cast<std::int64_t>(mvReference(key + ".n")[0]));
}

void expectCanonical(StudioState& st, const std::string& key) {
    const MvFit* fit = st.mvShownFit();
    ASSERT_TRUE(fit && fit->canonical) << key;
    const CanonicalCorrelationResult& r = *fit->canonical;
    expectNear(r.canonicalCorrelations, mvReference(key + ".r"), 1e-8, key + ".r");
    std::vector<double> wilks, chi, df, logp;
    for (const CanonicalFunction& f : r.functions) {
        wilks.push_back(f.wilksLambda);
        chi.push_back(f.chiSquare);
        df.push_back(f.degreesOfFreedom);
        logp.push_back(std::log10(f.pValue));
    }
    expectNear(wilks, mvReference(key + ".wilks"), 1e-8, key + ".wilks");
    expectNear(chi, mvReference(key + ".chisq"), 1e-7, key + ".chisq");
    expectNear(df, mvReference(key + ".df"), 0, key + ".df");
    std::vector<double> wantLogP;
    for (double p : mvReference(key + ".p")) wantLogP.push_back(std::log10(p));
    expectNear(logp, wantLogP, 1e-5, key + ".p");
    EXPECT_EQ(r.casesUsed, static_cast<std::int64_t>(mvReference(key + ".n")[0]));
}

TEST(MultivariateReference, IrisAgreesWithManovaLdaAndCancor) {
    MvState s(std::string("iris.csv"));
    StudioState& st = *s.state;
    st.mvSeed();
    // Sepal.Width (23 distinct values) is the first grouping candidate the seed finds.
    st.mvChooseGroup(QStringLiteral("Species"));
    st.mvVars.set(names({"Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width"}));
    st.runMV();
    expectManova(st, "iris.manova");
    st.mvChooseTest(MVTest::discriminant);
    st.runMV();
    expectDiscriminant(st, "iris.lda");
    st.mvChooseTest(MVTest::canonical);
    // The seed's sets: the sepal pair against the petal pair.
    EXPECT_EQ(st.mvSetX(), names({"Sepal.Length", "Sepal.Width"}));
    EXPECT_EQ(st.mvSetY(), names({"Petal.Length", "Petal.Width"}));
    st.runMV();
    expectCanonical(st, "iris.cancor");
}

TEST(MultivariateReference, MtcarsAgreesWithManovaLdaAndCancor) {
    MvState s(std::string("mtcars.csv"));
    StudioState& st = *s.state;
    st.mvChooseGroup(QStringLiteral("cylinders"));
    st.mvVars.set(names({"hp", "mpg", "disp"}));  // run in column order: mpg, disp, hp
    st.runMV();
    EXPECT_EQ(st.mvShownFit()->key.first, (QStringList{QStringLiteral("mpg"), QStringLiteral("disp"), QStringLiteral("hp")}));
    expectManova(st, "mtcars.manova");
    st.mvChooseTest(MVTest::discriminant);
    st.mvToggle(StudioState::MvList::vars, QStringLiteral("wt"));
    st.runMV();
    expectDiscriminant(st, "mtcars.lda");
    st.mvChooseTest(MVTest::canonical);
    st.mvSetX.set(names({"mpg", "disp", "hp"}));
    st.mvSetY.set(names({"drat", "wt", "qsec"}));
    st.runMV();
    expectCanonical(st, "mtcars.cancor");
}

}  // namespace zentra::multivariate_presenter_test
