// The mediation/moderation and survival screens' state: seeding, run gates, the background fits
// and what their presenters show, checked against R (tools/mediation_survival_reference.R and
// tools/survival_mediation_reference.R write the reference files).

#include "app/state/screens/mediation_presenter.h"
#include "app/state/screens/survival_presenter.h"
#include "app/state/studio_state.h"

#include "core/regression/mediation_analysis.h"
#include "core/survival/survival_analysis.h"
#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <map>

using namespace zentra;
using zentra::testing::datasetOf;
using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

namespace {

// "key = v1 v2 ..." lines of an R reference file.
std::map<std::string, std::vector<double>> readFitReference(const QString& path) {
    // Lookups go through r.at(key) in the tests, so a key that was not read throws
    // std::out_of_range instead of quietly comparing with an empty list. The open check is an
    // EXPECT because an ASSERT returns without a value, which a function returning a map cannot
    // do.
    std::map<std::string, std::vector<double>> values;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1String(" = "))) continue;
        // The key is what stands before the first " = " and the numbers are everything after it.
        // "k = 1.5 NA 3" gives k the list {1.5, NaN, 3}; skipping empty parts keeps doubled spaces
        // from adding numbers.
        const QString key = line.section(QStringLiteral(" = "), 0, 0);
        std::vector<double> numbers;
        for (const QString& part : line.section(QStringLiteral(" = "), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            numbers.push_back(part == QLatin1String("NA") ? std::nan("") : part.toDouble());
        // A key that occurs twice keeps the numbers of its last line.
        values[key.toStdString()] = numbers;
    }
    return values;
}

// ZENTRA_FIXTURES_DIR has to expand to a string literal, since the compiler joins it with the
// literal next to it.
const QString screensReference = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/mediation_survival_reference.txt");
const QString mediationReference = QStringLiteral(ZENTRA_FIXTURES_DIR "/regression/mediation_r_reference.txt");
const QString lungCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/survival/lung.csv");
const QString mediationCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/regression/mediation_sim.csv");

// Expected cell text for estimates and standard errors: three decimals with the leading zero kept,
// so 0.0026 becomes "0.003". The p-values on the same pages drop that zero (".003") and are
// therefore written out in the tests.
QString fixed3(double value) { return QString::number(value, 'f', 3); }

// The pointer goes into page.cards, so the page must be a named variable that outlives it and is
// not reassigned while the pointer is in use. The first card with the name wins, and a missing one
// gives nullptr, which the tests assert on before reading.
const FitCard* cardNamed(const FitResultPage& page, const QString& objectName) {
    for (const FitCard& card : page.cards) {
        if (card.objectName == objectName) return &card;
    }
    return nullptr;
}

// Each test gets its own state. With the task runner FakeServices starts with, imports and fits
// are read right after the call that starts them; the background test swaps in a queue to see what
// lies between.
struct FitScreens : ::testing::Test {
    FitScreens() { state = std::make_unique<StudioState>(fakes.services()); }
    void adopt(ImportedDataset data) {
        state->adoptDataset(std::move(data), QStringLiteral("Imported"), StudioScreen::overview, false);
    }
    // The import is judged by its headers: none means nothing was loaded. The assert leaves this
    // helper alone, not the test that called it.
    void importFixture(const QString& path) {
        state->importData(path);
        ASSERT_FALSE(state->dataset().headers.empty()) << path.toStdString();
    }
    // A page is built from a snapshot taken at the call, so a page kept in a variable does not
    // follow later edits. Tests call this again after every change whose effect they want to see.
    FitResultPage mediationPage() const { return MediationPresenter::present(MediationPresenter::snapshot(*state)); }
    FitResultPage survivalPage() const { return SurvivalPresenter::present(SurvivalPresenter::snapshot(*state)); }

    // Declared before state and so destroyed after it, because state is built from the services
    // that fakes hands out.
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(FitScreens, MediationSeedingFillsStaleChoicesAndTheGateWantsThreeDistinctRoles) {
    adopt(datasetOf({{"A", {"1", "2", "3", "4"}}, {"B", {"2", "3", "5", "4"}}, {"C", {"3", "1", "2", "5"}}, {"D", {"4", "4", "1", "2"}}}));
    // "gone" names no column and must be dropped by the seed. C is a real column that no role
    // takes, so it must stay ticked: X gets the first column, Y the last, and M and W both get B,
    // the first one left over.
    state->medCovariates.set({QStringLiteral("C"), QStringLiteral("gone")});
    state->medSeed();
    EXPECT_EQ(state->medX(), QStringLiteral("A"));
    EXPECT_EQ(state->medY(), QStringLiteral("D"));
    EXPECT_EQ(state->medM(), QStringLiteral("B"));
    // M and W may share a column, since mediation uses M and moderation uses W, not both in one
    // model.
    EXPECT_EQ(state->medW(), QStringLiteral("B"));
    EXPECT_EQ(state->medCovariates(), QSet<QString>{QStringLiteral("C")});
    EXPECT_TRUE(state->medSelectionValid());
    const MediationSetupModel setup = MediationPresenter::presentSetup(*state);
    // Of A, B, C and D the roles X, M and Y take A, B and D, which leaves C as the one covariate
    // on offer.
    ASSERT_EQ(setup.covariates.size(), 1u);
    EXPECT_EQ(setup.covariates.front().name, QStringLiteral("C"));
    // The dash heads the choices as the entry for no variable. The extra parentheses keep the
    // preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(setup.choices, (QStringList{QStringLiteral("—"), "A", "B", "C", "D"}));
    EXPECT_TRUE(setup.runEnabled);

    struct Case {
        MediationScreenMode mode;
        QString x, m, w, y;
        bool valid;
    };
    const Case cases[] = {
        {MediationScreenMode::mediation, "A", "B", "", "D", true},
        {MediationScreenMode::mediation, "A", "A", "B", "D", false},  // X = M
        {MediationScreenMode::mediation, "A", "B", "B", "A", false},  // X = Y
        {MediationScreenMode::mediation, "A", "", "B", "D", false},   // no mediator
        {MediationScreenMode::moderation, "A", "", "B", "D", true},   // M is not the moderation's role
        {MediationScreenMode::moderation, "A", "B", "D", "D", false},  // W = Y
    };
    // All five choices are set in every round, so no case depends on what the one before it left
    // behind.
    for (const Case& c : cases) {
        state->medMode.set(c.mode);
        state->medX.set(c.x);
        state->medM.set(c.m);
        state->medW.set(c.w);
        state->medY.set(c.y);
        EXPECT_EQ(state->medSelectionValid(), c.valid) << c.x.toStdString() << c.m.toStdString() << c.w.toStdString();
    }

    // Two numeric variables: X and Y only, and nothing to run.
    adopt(datasetOf({{"A", {"1", "2", "3"}}, {"B", {"3", "1", "2"}}}));
    // The loop ended with X = A, M = B, W = D and Y = D. The new data hold A and B alone, which X
    // and Y need, so M and W have to come out empty rather than repeat a column.
    state->medSeed();
    EXPECT_EQ(state->medX(), QStringLiteral("A"));
    EXPECT_EQ(state->medY(), QStringLiteral("B"));
    EXPECT_TRUE(state->medM().isEmpty());
    EXPECT_TRUE(state->medW().isEmpty());
    // The run has to turn the request down itself, not rely on the panel's disabled button;
    // otherwise medHasRun would be true with no mediator to fit.
    state->runMediationScreen();
    EXPECT_FALSE(state->medHasRun());
}

TEST_F(FitScreens, MediationOnTheSimulatedSetShowsRsPathsAndABootstrapIntervalNearBoots) {
    const auto r = readFitReference(mediationReference);
    importFixture(mediationCsv);
    state->medX.set(QStringLiteral("x"));
    state->medM.set(QStringLiteral("m"));
    state->medY.set(QStringLiteral("y"));
    state->medCovariates.set({QStringLiteral("cv")});
    EXPECT_EQ(mediationPage().cards.front().objectName, QStringLiteral("setupCard"));
    state->runMediationScreen();
    ASSERT_TRUE(state->medHasRun());
    ASSERT_TRUE(state->medResult());
    EXPECT_FALSE(state->modResult());
    // result refers to what the state holds for this run, so its last use must come before
    // medInvalidate at the end of the test.
    const MediationResult& result = *state->medResult();

    // lm(m ~ x + cv), lm(y ~ m + x + cv), lm(y ~ x + cv): the simulated paths are a = .35,
    // b = .40, c' = .15.
    const std::pair<const MediationPath*, const char*> paths[] = {
        {&result.a, "mediation.a"}, {&result.b, "mediation.b"}, {&result.cPrime, "mediation.cprime"}, {&result.cTotal, "mediation.c"}};
    const FitResultPage page = mediationPage();
    const FitCard* pathsCard = cardNamed(page, QStringLiteral("pathsCard"));
    ASSERT_NE(pathsCard, nullptr);
    ASSERT_EQ(pathsCard->tables.front().rows.size(), 4);
    // The table lists a, b, c′ and c in the same order as paths, so one index serves both. The
    // estimate and standard error are compared with R as numbers first, then as the rounded text
    // in columns 1 and 2, which separates a wrong fit from a wrong display.
    for (int i = 0; i < 4; ++i) {
        const auto& ref = r.at(paths[i].second);
        EXPECT_NEAR(paths[i].first->estimate, ref[0], 1e-10) << paths[i].second;
        EXPECT_NEAR(paths[i].first->standardError, ref[1], 1e-10) << paths[i].second;
        const QStringList& row = pathsCard->tables.front().rows[i];
        EXPECT_EQ(row[1], fixed3(ref[0])) << paths[i].second;
        EXPECT_EQ(row[2], fixed3(ref[1])) << paths[i].second;
    }
    EXPECT_EQ(pathsCard->tables.front().rows[0][0], QStringLiteral("a (X → M)"));
    EXPECT_EQ(pathsCard->tables.front().rows[2][0], QStringLiteral("c′ (direct)"));
    EXPECT_EQ(pathsCard->tables.front().rows[0][4], QStringLiteral("p < .001"));
    EXPECT_EQ(pathsCard->tables.front().rows[2][4], QStringLiteral("p = .003"));

    // The indirect effect a·b and a percentile interval within Monte Carlo error of boot::boot's
    // (R = 5000, another generator).
    EXPECT_NEAR(result.indirect, r.at("mediation.a")[0] * r.at("mediation.b")[0], 1e-10);
    EXPECT_EQ(result.bootstrapSamples, 5000);
    EXPECT_NEAR(result.bootLower, r.at("mediation.boot.perc95")[0], 0.01);
    EXPECT_NEAR(result.bootUpper, r.at("mediation.boot.perc95")[1], 0.01);
    ASSERT_EQ(page.tiles.size(), 4u);
    EXPECT_EQ(page.tiles[0].value, fixed3(result.indirect));
    // The first tile sets the indirect effect against the total one. For least squares on the same
    // rows c = c′ + a·b, which with the simulated paths is .15 + .35 × .40 = .29, of which .14 is
    // indirect.
    EXPECT_EQ(page.tiles[0].detail, QStringLiteral("of c = ") + fixed3(r.at("mediation.c")[0]));
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("[%1, %2]").arg(fixed3(result.bootLower), fixed3(result.bootUpper)));
    EXPECT_EQ(page.tiles[1].detail, QStringLiteral("5000 resamples"));
    EXPECT_EQ(pathsCard->tag, QStringLiteral("Indirect ≠ 0"));
    ASSERT_TRUE(page.reportItem);
    EXPECT_EQ(page.reportItem->title, QStringLiteral("Mediation: x → m → y"));
    EXPECT_EQ(page.reportItem->table->rows[0][4], QStringLiteral("p < .001"));
    // The report table drops the equals sign that the screen shows ("p .003" against "p = .003"),
    // while "p < .001" reads the same in both.
    EXPECT_EQ(page.reportItem->table->rows[2][4], QStringLiteral("p .003"));
    EXPECT_TRUE(page.reportItem->apaSummary.startsWith(QStringLiteral("The indirect effect of x on y through m was ")));

    // Any setup change returns the page to its setup card.
    state->medInvalidate();
    EXPECT_EQ(mediationPage().cards.front().objectName, QStringLiteral("setupCard"));
    EXPECT_FALSE(mediationPage().reportItem);
}

TEST_F(FitScreens, ModerationSimpleSlopesEqualLmWithTheModeratorCentred) {
    const auto r = readFitReference(screensReference);
    importFixture(mediationCsv);
    state->medMode.set(MediationScreenMode::moderation);
    state->medX.set(QStringLiteral("x"));
    state->medW.set(QStringLiteral("cv"));
    state->medY.set(QStringLiteral("y"));
    // A ticked covariate that is also the moderator stays out of the model: lm(y ~ x * cv).
    state->medCovariates.set({QStringLiteral("cv")});
    state->runMediationScreen();
    ASSERT_TRUE(state->modResult());
    EXPECT_FALSE(state->medResult());
    const ModerationResult& result = *state->modResult();
    // y ~ x * cv expands to an intercept, x, cv and their product, hence four coefficients. Adding
    // cv once more as a covariate would repeat a column and leave the model without a unique
    // solution.
    ASSERT_EQ(result.coefficients.size(), 4u);  // cv as covariate is left out: it is W
    ASSERT_EQ(result.simpleSlopes.size(), 3u);
    const QString labels[] = {QStringLiteral("cv − 1 SD"), QStringLiteral("cv mean"), QStringLiteral("cv + 1 SD")};
    // The three slopes run from one SD below the moderator's mean to one SD above it, the order of
    // R's vectors and of labels. With the moderator centred, a slope is x's coefficient plus the
    // interaction times the distance from the mean, so the middle row is x's coefficient itself.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(result.simpleSlopes[i].moderatorValue, r.at("moderation.sim.w0")[i], 1e-10);
        EXPECT_NEAR(result.simpleSlopes[i].slope, r.at("moderation.sim.slope")[i], 1e-10);
        EXPECT_NEAR(result.simpleSlopes[i].standardError, r.at("moderation.sim.slopeSE")[i], 1e-10);
        EXPECT_NEAR(result.simpleSlopes[i].pValue, r.at("moderation.sim.slopeP")[i], 1e-12);
    }
    EXPECT_NEAR(result.interaction.estimate, r.at("moderation.sim.interaction")[0], 1e-10);
    EXPECT_NEAR(result.rSquared, r.at("moderation.sim.r2")[0], 1e-12);

    const FitResultPage page = mediationPage();
    EXPECT_EQ(page.title, QStringLiteral("Moderation"));
    ASSERT_EQ(page.tiles.size(), 3u);
    EXPECT_EQ(page.tiles[1].value, QStringLiteral(".231"));
    EXPECT_EQ(page.tiles[2].value, QStringLiteral("Not detected"));  // p = .626
    const FitCard* slopes = cardNamed(page, QStringLiteral("slopesCard"));
    ASSERT_NE(slopes, nullptr);
    EXPECT_EQ(slopes->title, QStringLiteral("Simple slopes of x"));
    const auto& rows = slopes->tables.front().rows;
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][0], labels[i]);  // U+2212 in "− 1 SD"
        EXPECT_EQ(rows[i][1], QString::number(r.at("moderation.sim.w0")[i], 'f', 2));
        EXPECT_EQ(rows[i][2], fixed3(r.at("moderation.sim.slope")[i]));
        EXPECT_EQ(rows[i][4], QStringLiteral("p < .001"));
    }
    // The value column writes its minus as the plain hyphen that QString::number gives, unlike the
    // U+2212 in the row labels. Exchanging one for the other fails these comparisons although both
    // look alike.
    EXPECT_EQ(rows[0][1], QStringLiteral("-0.83"));
    EXPECT_EQ(slopes->tables.front().note, QStringLiteral("Each row is the effect of x on y at that level of cv."));
    ASSERT_TRUE(page.reportItem);
    EXPECT_EQ(page.reportItem->title, QStringLiteral("Moderation: x × cv → y"));
    EXPECT_EQ(page.reportItem->table->title, QStringLiteral("Moderation of x → y by cv"));
    EXPECT_EQ(page.reportItem->table->note, QStringLiteral("B = unstandardized coefficient; SE = standard error. R² = .231."));
    ASSERT_TRUE(page.reportItem->extraTables);
    // The first extra table of the report carries the simple slopes: its column 1 is the level of
    // W and its column 4 the p-value, as in the slopes card.
    EXPECT_EQ(page.reportItem->extraTables->front().headers[1], QStringLiteral("W"));
    EXPECT_EQ(page.reportItem->extraTables->front().rows[0][4], QStringLiteral("p < .001"));
}

TEST_F(FitScreens, MediationRunsInTheBackgroundAndAnEditMeanwhileHidesItsAnswer) {
    auto runner = std::make_shared<QueuedTaskRunner>();
    // The runner has to be in fakes before services() is called, so the state made by the
    // fixture's constructor is replaced by a new one that uses the queue.
    fakes.tasks = runner;
    state = std::make_unique<StudioState>(fakes.services());
    state->importData(mediationCsv);
    // The import is a queued job here too, so the data set exists only once the queue has run.
    // importFixture checks the headers at once and therefore does not fit this test.
    runner->finishAll();
    ASSERT_FALSE(state->dataset().headers.empty());
    state->runMediationScreen();
    EXPECT_TRUE(state->isComputing());
    // Taken while the fit is still held in the queue, so this is the waiting page: a single card
    // and a disabled run button, which keeps a second run from being started on top of the first.
    const FitResultPage running = mediationPage();
    ASSERT_EQ(running.cards.size(), 1u);
    EXPECT_EQ(running.cards.front().title, QStringLiteral("Estimating"));
    EXPECT_EQ(running.cards.front().lines.front().title, QStringLiteral("Bootstrapping the indirect effect…"));
    EXPECT_FALSE(MediationPresenter::presentSetup(*state).runEnabled);
    // The edit comes after the start and before the end of the job. Finishing must still clear the
    // busy state, but the answer belongs to a setup that no longer applies, so the page has to
    // stay on the setup card.
    state->medInvalidate();
    runner->finishAll();
    EXPECT_FALSE(state->isComputing());
    EXPECT_EQ(mediationPage().cards.front().objectName, QStringLiteral("setupCard"));
}

TEST_F(FitScreens, KaplanMeierBySexAndCoxOnLungEqualSurvfitAndCoxphBreslow) {
    const auto r = readFitReference(screensReference);
    importFixture(lungCsv);
    state->survSeed();
    EXPECT_EQ(state->survTime(), QStringLiteral("time"));
    EXPECT_EQ(state->survEvent(), QStringLiteral("event"));
    state->survGroup.set(QStringLiteral("sex"));
    state->survSeed();
    ASSERT_EQ(state->survGroup(), QStringLiteral("sex"));  // a grouping variable: kept
    EXPECT_TRUE(SurvivalPresenter::presentSetup(*state).runEnabled);
    state->runSurvival();
    ASSERT_TRUE(state->survKMResult());
    const KaplanMeierResult& km = *state->survKMResult();
    ASSERT_EQ(km.strata.size(), 2u);
    // Strata come in the order of the group codes, 1 then 2, as in R's vectors. A median is one of
    // the observed times, not a computed number, so it is compared exactly; it is optional because
    // a curve that stays above .50 has none.
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(km.strata[s].n, static_cast<std::int64_t>(r.at("lung.km.sex.n")[s]));
        EXPECT_EQ(km.strata[s].events, static_cast<std::int64_t>(r.at("lung.km.sex.events")[s]));
        ASSERT_TRUE(km.strata[s].median);
        EXPECT_EQ(*km.strata[s].median, r.at("lung.km.sex.median")[s]);
    }
    FitResultPage page = survivalPage();
    EXPECT_EQ(page.subtitle,
              QStringLiteral("Nonparametric survival curves with optional strata. Event coding: 0 = censored, nonzero = event."));
    ASSERT_EQ(page.tiles.size(), 3u);
    // The tiles add up the strata: 138 + 90 = 228 cases and 112 + 53 = 165 events. With two curves
    // there is no single median to show, so the third tile points to the table instead.
    EXPECT_EQ(page.tiles[0].value, QStringLiteral("2"));
    EXPECT_EQ(page.tiles[0].detail, QStringLiteral("228 cases"));
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("165"));
    EXPECT_EQ(page.tiles[2].value, QStringLiteral("—"));
    EXPECT_EQ(page.tiles[2].detail, QStringLiteral("See strata table"));
    const FitCard* strata = cardNamed(page, QStringLiteral("strataCard"));
    ASSERT_NE(strata, nullptr);
    EXPECT_EQ(strata->tables.front().rows[0], (QStringList{"1", "138", "112", "270.000"}));
    EXPECT_EQ(strata->tables.front().rows[1], (QStringList{"2", "90", "53", "426.000"}));
    const FitCard* curves = cardNamed(page, QStringLiteral("curvesCard"));
    ASSERT_NE(curves, nullptr);
    ASSERT_TRUE(curves->curves);
    // 139 and 64 distinct event times: 40 rows each and a footnote.
    int stepCards = 0;
    // Both strata use the object name stepsCard, and cardNamed would return only the first, so the
    // cards are walked and counted here.
    for (const FitCard& card : page.cards) {
        if (card.objectName != QStringLiteral("stepsCard")) continue;
        ++stepCards;
        EXPECT_EQ(card.tables.front().rows.size(), 40);
        ASSERT_TRUE(card.tables.front().note);
        EXPECT_TRUE(card.tables.front().note->startsWith(QStringLiteral("Showing first 40 of ")));
    }
    EXPECT_EQ(stepCards, 2);
    ASSERT_TRUE(page.reportItem);
    EXPECT_EQ(page.reportItem->apaSummary,
              QStringLiteral("Kaplan–Meier survival for time with event event (n = 228). Medians: 1: 270.000; 2: 426.000."));

    // Cox on age, sex and ph_ecog (column order), 95% Wald limits.
    state->survMode.set(SurvivalAnalysisMode::cox);
    state->survInvalidate();
    EXPECT_FALSE(SurvivalPresenter::presentSetup(*state).runEnabled);  // no covariate yet
    // Given in another order than the columns on purpose of the check below: the coefficients must
    // come back as age, sex, ph_ecog whatever order the choices were made in.
    state->survPredictors.set({QStringLiteral("ph_ecog"), QStringLiteral("age"), QStringLiteral("sex")});
    state->runSurvival();
    ASSERT_TRUE(state->survCoxResult());
    const CoxResult& cox = *state->survCoxResult();
    ASSERT_EQ(cox.coefficients.size(), 3u);
    // The model has 227 cases and 164 events where the curves had 228 and 165, because a row
    // without a value for one of the covariates cannot enter the fit.
    EXPECT_EQ(cox.n, static_cast<std::int64_t>(r.at("lung.cox.n")[0]));
    EXPECT_EQ(cox.events, static_cast<std::int64_t>(r.at("lung.cox.n")[1]));
    // Reassigning page ends the life of the cards that strata and curves point to; neither may be
    // read from here on.
    page = survivalPage();
    const FitCard* coefficients = cardNamed(page, QStringLiteral("coefficientsCard"));
    ASSERT_NE(coefficients, nullptr);
    const FitTable& table = coefficients->tables.front();
    const QString names[] = {QStringLiteral("age"), QStringLiteral("sex"), QStringLiteral("ph_ecog")};
    for (int i = 0; i < 3; ++i) {
        const CoxCoefficient& c = cox.coefficients[i];
        EXPECT_EQ(QString::fromStdString(c.name), names[i]);
        // A Cox model has no closed solution, so both programs stop iterating at a point near the
        // maximum. That is why the tolerance is 1e-7 here and 1e-10 for the least-squares fits.
        EXPECT_NEAR(c.estimate, r.at("lung.cox.coef")[i], 1e-7);
        EXPECT_NEAR(c.standardError, r.at("lung.cox.se")[i], 1e-7);
        // The Wald limits are exp(estimate ± 1.96 × standard error), taken on the log scale and
        // then exponentiated, so they do not lie evenly around the hazard ratio.
        EXPECT_NEAR(c.lowerHR, r.at("lung.cox.lowerHR")[i], 1e-7);
        EXPECT_NEAR(c.upperHR, r.at("lung.cox.upperHR")[i], 1e-7);
        EXPECT_EQ(table.rows[i][3], fixed3(r.at("lung.cox.hr")[i]));
        EXPECT_EQ(table.rows[i][4], fixed3(r.at("lung.cox.lowerHR")[i]) + QStringLiteral("–") + fixed3(r.at("lung.cox.upperHR")[i]));
    }
    // p: .233 (plain), .001 exactly at the boundary (tinted), < .001 (tinted).
    EXPECT_EQ(table.rows[0][6], QStringLiteral("= .233"));
    EXPECT_EQ(table.rows[1][6], QStringLiteral("= .001"));
    EXPECT_EQ(table.rows[2][6], QStringLiteral("< .001"));
    // brandCells runs parallel to rows, so [row][6] is the tint of the p-value cell checked just
    // above.
    EXPECT_EQ(table.brandCells[0][6], false);
    EXPECT_EQ(table.brandCells[1][6], true);
    EXPECT_EQ(page.tiles[0].value, QStringLiteral("227"));
    EXPECT_EQ(page.tiles[0].detail, QStringLiteral("164 events"));
    // The reference lists the log-likelihood of the null model first and that of the fitted model
    // second.
    EXPECT_EQ(page.tiles[1].value, QString::number(r.at("lung.cox.loglik")[1], 'f', 2));
    EXPECT_EQ(page.tiles[1].detail, QStringLiteral("Null ") + QString::number(r.at("lung.cox.loglik")[0], 'f', 2));
    ASSERT_TRUE(page.reportItem);
    const ReportTable& report = *page.reportItem->table;
    // In the report the p-value sits in column 7 and loses its "= ", but keeps "< ".
    EXPECT_EQ(report.rows[1][7], QStringLiteral(".001"));
    EXPECT_EQ(report.rows[2][7], QStringLiteral("< .001"));
    // The group headers above the report table must together cover its eight columns, 0 to 7; any
    // other sum would put a heading over the wrong columns.
    int spanned = 0;
    for (const ReportGroupHeader& g : *report.groupHeaders) spanned += static_cast<int>(g.span);
    EXPECT_EQ(spanned, 8);
}

TEST_F(FitScreens, SurvivalSetupRefusesTimeAsEventAndAnEventThatIsNotAnIndicator) {
    // lung's own coding: 1 = censored, 2 = dead. Read as "nonzero = event" every case would be a
    // death; the two codes are read as censored and event instead, giving survfit's medians.
    const auto r = readFitReference(screensReference);
    importFixture(lungCsv);
    // A copy, because adopt replaces the state's data set while the columns below are still built
    // from the imported one.
    ImportedDataset data = state->dataset();
    std::vector<std::string> status;
    // Recodes the 0/1 indicator as 1/2: an event becomes "2", a censored case "1", and a missing
    // value stays an empty cell.
    for (const auto& value : data.numericValues("event")) status.push_back(value ? (*value == 1.0 ? "2" : "1") : "");
    std::vector<std::string> stage;
    // Cycles through 0, 1, 2 down the rows, which gives one code too many for an event indicator.
    for (std::int64_t i = 0; i < data.rowCount(); ++i) stage.push_back(std::to_string(i % 3));
    auto build = [&] {
        std::vector<std::pair<std::string, std::vector<std::string>>> columns;
        for (const std::string& name : {std::string("time"), std::string("sex")}) columns.push_back({name, data.values(name)});
        columns.push_back({"status", status});
        columns.push_back({"stage", stage});
        return datasetOf(columns, "lung");
    };
    adopt(build());
    state->survTime.set(QStringLiteral("time"));
    state->survEvent.set(QStringLiteral("status"));
    state->survGroup.set(QStringLiteral("sex"));
    SurvivalSetupModel setup = SurvivalPresenter::presentSetup(*state);
    ASSERT_TRUE(setup.codingLine);
    EXPECT_EQ(setup.codingLine->title, QStringLiteral("Event read as 2"));
    // The screen's subtitle says the same coding as the panel, before the run and after it, in
    // either mode; a 0/1 indicator keeps the general wording.
    const QString kmCoding =
        QStringLiteral("Nonparametric survival curves with optional strata. Event coding: 1 = censored, 2 = event.");
    EXPECT_EQ(survivalPage().subtitle, kmCoding);
    state->survMode.set(SurvivalAnalysisMode::cox);
    EXPECT_EQ(survivalPage().subtitle, QStringLiteral("Breslow-ties Cox regression. Event coding: 1 = censored, 2 = event."));
    // Back to Kaplan–Meier before the run, which otherwise would fit a Cox model and leave
    // survKMResult empty.
    state->survMode.set(SurvivalAnalysisMode::kaplanMeier);
    EXPECT_EQ(setup.codingLine->detail, QStringLiteral("status has the codes 1 and 2: 2 counts as the event, 1 as censored."));
    EXPECT_TRUE(setup.runEnabled);
    state->runSurvival();
    ASSERT_TRUE(state->survKMResult());
    EXPECT_EQ(survivalPage().subtitle, kmCoding);
    EXPECT_EQ(*state->survKMResult()->strata[0].median, r.at("lung.km.sex.median")[0]);
    EXPECT_EQ(*state->survKMResult()->strata[1].median, r.at("lung.km.sex.median")[1]);
    // The same 112 events as with the 0/1 coding. Had every nonzero code counted, all 138 cases of
    // this stratum would be events.
    EXPECT_EQ(state->survKMResult()->strata[0].events, 112);
    EXPECT_EQ(survivalPage().reportItem->table->note,
              QStringLiteral("Event coding: 1 = censored, 2 = event. Median is the smallest time at which S(t) ≤ .50."));

    struct Case {
        QString time, event, problem;
    };
    // In the first case time also has far more than two values, yet the message is about using one
    // variable twice: that check has to come before the one on the codes.
    const Case cases[] = {
        {"time", "time", "Time and event must be two different variables."},
        {"time", "stage",
         "stage is not an event indicator: it holds 3 different values. Choose a variable coded 0 = censored, 1 = event, "
         "or one with two codes (the higher is read as the event)."},
    };
    for (const Case& c : cases) {
        // Clears the Kaplan–Meier run from above; without this survHasRun could be true from the
        // earlier fit and say nothing about the refused one.
        state->survInvalidate();
        state->survTime.set(c.time);
        state->survEvent.set(c.event);
        EXPECT_EQ(state->survSetupProblem(), c.problem);
        setup = SurvivalPresenter::presentSetup(*state);
        ASSERT_TRUE(setup.codingLine);
        EXPECT_EQ(setup.codingLine->detail, c.problem);
        EXPECT_EQ(setup.codingLine->tint, LineTint::orange);
        EXPECT_FALSE(setup.runEnabled);
        state->runSurvival();
        EXPECT_FALSE(state->survHasRun());
    }
}

TEST_F(FitScreens, ABlockedCoxFitSaysWhyAndOffersNothingToStage) {
    // One event: too few for a Cox model.
    adopt(datasetOf({{"time", {"5", "8", "12", "20", "25"}}, {"event", {"0", "1", "0", "0", "0"}}, {"age", {"50", "61", "47", "70", "55"}}}));
    state->survTime.set(QStringLiteral("time"));
    state->survEvent.set(QStringLiteral("event"));
    state->survMode.set(SurvivalAnalysisMode::cox);
    state->survPredictors.set({QStringLiteral("age")});
    state->runSurvival();
    // A blocked fit still leaves a result, whose readiness carries the reason. The page shows that
    // reason as its one card, with no tiles and no report item, so no estimate can be staged.
    ASSERT_TRUE(state->survCoxResult());
    ASSERT_EQ(state->survCoxResult()->readiness.status, AnalysisReadinessStatus::blocked);
    const FitResultPage page = survivalPage();
    ASSERT_EQ(page.cards.size(), 1u);
    EXPECT_EQ(page.cards.front().title, QStringLiteral("Analysis blocked"));
    EXPECT_EQ(page.cards.front().lines.front().title, QStringLiteral("Cannot estimate"));
    EXPECT_TRUE(page.tiles.empty());
    EXPECT_FALSE(page.reportItem);

    // A covariate that became the time is not fitted: no model, "Could not estimate".
    state->survPredictors.set({QStringLiteral("time")});
    // The second run must also replace the blocked result of the first. survHasRun is true with no
    // Cox result, which tells a run that produced no model apart from a setup that was refused
    // before running.
    state->runSurvival();
    EXPECT_TRUE(state->survHasRun());
    EXPECT_FALSE(state->survCoxResult());
    EXPECT_EQ(survivalPage().cards.front().title, QStringLiteral("Could not estimate"));
}

}  // namespace
