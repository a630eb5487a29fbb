// The survey estimate screen without a display: its tiles, sentence and table (the design-based
// wording only for a design-based variance), the state cards, the design pickers and seeding,
// estimates kept by choices and data and computed on the runner when large, and the estimates of
// a stratified and a cluster sample (the api data) against R's survey package
// (tools/survey_screen_reference.R: svymean, svytotal, confint on degf, deff = "replace").

#include "app/state/screens/survey_presenter.h"
#include "app/state/studio_state.h"
#include "app/state/survey_fit.h"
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

namespace zentra::survey_presenter_test {

using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;
namespace SP = SurveyPresenter;
using Field = StudioState::SvField;

// Checks the survey screen at two levels. The first tests hand a fixed WeightedEstimate straight
// to the formatting functions, so a wording failure shows apart from an estimation failure. The
// later ones build a StudioState over data, set the design with svChoose, call runSurvey, then
// read the outcome both as the shown fit and as the page built from a snapshot. That order
// matters: a changed choice or an edited cell calls for another runSurvey before there is a result
// to read.
const std::string svFixtureDir = std::string(ZENTRA_FIXTURES_DIR) + "/screens/survey/";

// The values under a key are read by position. The last test takes them as estimate, standard
// error, lower and upper bound, design df, the package's design effect, and the design effect
// without the weighting effect.
std::vector<double> svReference(const std::string& key) { return test::referenceValues(svFixtureDir + "survey_reference.txt", key); }

// A window state over a CSV text or a fixture, with an optional runner that holds every
// background run.
struct SvState : testing::StateOverData {
    // The runner is moved into the base, so a test that wants to inspect or finish the queued jobs
    // must keep its own shared pointer and pass a copy.
    explicit SvState(const QString& csv, std::shared_ptr<QueuedTaskRunner> runner = nullptr)
        : StateOverData(csv, StudioScreen::survey, std::move(runner)) {}
    // The argument's type picks the constructor: a QString is the CSV text itself, a std::string
    // is a file name under svFixtureDir. A bare char pointer converts to both, so callers have to
    // name the type.
    explicit SvState(const std::string& fixture) : StateOverData(svFixtureDir + fixture, StudioScreen::survey) {}
    // Takes a new snapshot on each call, so a page held from before an edit or a run stays as it
    // was; call this again to see the change.
    FitResultPage page() const { return SP::present(SP::snapshot(*state)); }
    // The card that tells the current state is looked for at the back of cards; leadCards is a
    // separate list and is not searched. With no cards the result is an empty string, so a
    // comparison fails instead of reading past the end.
    QString lastCard() const {
        const FitResultPage p = page();
        return p.cards.empty() ? QString() : p.cards.back().objectName;
    }
    // Sets all five choices, so nothing seeded or chosen earlier carries over into the run. An
    // empty string leaves a role unassigned, which is how the tests ask for a design without
    // strata or clusters.
    void design(const QString& weight, const QString& strata, const QString& cluster, const QString& variable, const QString& estimand) {
        state->svChoose(Field::weight, weight);
        state->svChoose(Field::strata, strata);
        state->svChoose(Field::cluster, cluster);
        state->svChoose(Field::variable, variable);
        state->svChoose(Field::estimand, estimand);
    }
};

// The Part's worked estimate: 52.346 (SE 1.200), 95% CI [49.900, 54.700], 480 of 500 cases.
WeightedEstimate svExample() {
    WeightedEstimate e;
    e.estimate = 52.346;
    e.standardError = 1.2;
    // The bounds are set by hand and are not symmetric about the estimate (2.446 below, 2.354
    // above). Text showing exactly 49.900 and 54.700 therefore comes from these fields and not
    // from estimate and standard error.
    e.confidenceIntervalLower = 49.9;
    e.confidenceIntervalUpper = 54.7;
    e.confidenceLevel = 0.95;
    e.designDegreesOfFreedom = 29;
    e.varianceMethod = DesignVarianceMethod::taylorLinearization;
    e.sumOfWeights = 10234.6;
    e.validN = 480;
    e.totalN = 500;
    e.effectiveSampleSize = 266.7;
    e.designEffect = 1.8;
    return e;
}

// ---- Tiles, sentence, table ----

TEST(SurveyPresenter, TheWorkedExampleReadsWordForWord) {
    const WeightedEstimate e = svExample();
    // The last two arguments are strata and cluster. Strata is empty here, so the note must name
    // the cluster and leave out any "Stratified by" sentence.
    const ReportItem item = SP::report(e, QStringLiteral("mean"), QStringLiteral("income"), QString(), QStringLiteral("school"));
    EXPECT_EQ(item.title, QStringLiteral("Weighted mean of income"));
    EXPECT_EQ(item.apaSummary,
              QStringLiteral("The design-based weighted mean of income was 52.346 (SE = 1.200, 95% CI [49.900, 54.700]), estimated over 480 "
                             "cases with a summed weight of 10234.6. Variance: Taylor linearization, design df = 29, design effect (vs. weights only) = 1.80."));
    ASSERT_TRUE(item.table);
    // Row order is part of what is checked: later tests read row 2 as the interval and the last
    // row as the design effect.
    const QList<QStringList> rows{{"Mean", "52.346"},        {"SE", "1.200"},           {"95% CI", "[49.900, 54.700]"},
                                  {"Design df", "29"},       {"Sum of weights", "10234.6"}, {"Design effect (vs. weights only)", "1.80"}};
    EXPECT_EQ(item.table->rows, rows);
    EXPECT_EQ(item.table->note, QStringLiteral("Design-based estimate using Taylor linearization. Clustered by school."));

    const std::vector<TileText> tiles = SP::tiles(e, QStringLiteral("mean"), QStringLiteral("income"));
    ASSERT_EQ(tiles.size(), 8u);
    // Tiles are compared whole and in order, and the next tests index them: 2 is the interval, 6
    // the effective n, 7 the design effect. The tile's interval has two decimals and an en dash,
    // where the table has three decimals and brackets.
    const std::vector<TileText> want{
        {"Mean", "52.346", "income", "scalemass"},
        {"Std. error", "1.200", "Taylor linearization", "plus.forwardslash.minus"},
        {"95% CI", QStringLiteral("49.90\u201354.70"), "design-based", "arrow.left.and.right"},
        {"Design df", "29", "for the t critical value", "number"},
        {"Sum of weights", "10234.6", "population estimate", "sum"},
        {"Valid n", "480", "of 500", "person.3"},
        {"Effective n", "266.7", "Kish", "person.2"},
        // Relative to a weights-only design, not to simple random sampling: the tile says so.
        {"Design effect", "1.80", "vs. weights only", "scope"},
    };
    EXPECT_EQ(tiles, want);
}

TEST(SurveyPresenter, WordingFollowsTheVarianceMethodAndAbsentNumbersReadAsDashes) {
    struct Case {
        // These strings are read with fromLatin1, so keep them to Latin-1 characters; name only
        // labels the failure trace.
        const char* name;
        DesignVarianceMethod method;
        bool withDeff;
        const char* estimand;
        const char* strata;
        const char* cluster;
        const char* sentenceStart;
        const char* sentenceEnd;
        const char* note;
        const char* ciDetail;
    };
    const Case cases[] = {
        {"replicate weights are design-based", DesignVarianceMethod::replicateWeights, true, "total", "region", "", "The design-based weighted total of income was",
         "Variance: replicate weights, design df = 29, design effect (vs. weights only) = 1.80.",
         "Design-based estimate using replicate weights. Stratified by region.", "design-based"},
        {"the naive variance is weighted but not design-based", DesignVarianceMethod::naiveWeighted, false, "proportion", "", "",
         "The weighted proportion of income was",
         "Variance: naive weighted variance (simple random sampling assumed; not design-based), design df = 29.",
         "Weighted estimate using naive weighted variance; the variance assumes simple random sampling and is not design-based.",
         "assumes simple random sampling"},
        {"any other estimand reads as a mean", DesignVarianceMethod::taylorLinearization, false, "median", "region", "school",
         "The design-based weighted mean of income was", "Variance: Taylor linearization, design df = 29.",
         "Design-based estimate using Taylor linearization. Stratified by region. Clustered by school.", "design-based"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own copy of the example, so a design effect cleared in one
        // case is present again in the next.
        WeightedEstimate e = svExample();
        e.varianceMethod = c.method;
        // Without a design effect the sentence must end at the design df, dropping the clause
        // altogether, while the table row and the tile stay in place and show "--".
        if (!c.withDeff) e.designEffect.reset();
        e.effectiveSampleSize.reset();
        const ReportItem item = SP::report(e, QString::fromLatin1(c.estimand), QStringLiteral("income"), QString::fromLatin1(c.strata),
                                           QString::fromLatin1(c.cluster));
        EXPECT_TRUE(item.apaSummary.startsWith(QString::fromLatin1(c.sentenceStart))) << item.apaSummary.toStdString();
        EXPECT_TRUE(item.apaSummary.endsWith(QString::fromLatin1(c.sentenceEnd))) << item.apaSummary.toStdString();
        EXPECT_EQ(item.table->note, QString::fromLatin1(c.note));
        EXPECT_EQ(item.table->rows.back().back(), c.withDeff ? QStringLiteral("1.80") : QStringLiteral("--"));
        const auto tiles = SP::tiles(e, QString::fromLatin1(c.estimand), QStringLiteral("income"));
        EXPECT_EQ(tiles[2].detail, QString::fromLatin1(c.ciDetail));
        EXPECT_EQ(tiles[6].value, QStringLiteral("--"));
        EXPECT_EQ(tiles[7].value, c.withDeff ? QStringLiteral("1.80") : QStringLiteral("--"));
    }
}

TEST(SurveyPresenter, IntervalTextsAndNonFiniteNumbers) {
    WeightedEstimate e = svExample();
    // One pair of bounds shows both roundings: 1.234 and 5.678 become 1.23 and 5.68 on the tile
    // but keep all three decimals in the table.
    e.confidenceIntervalLower = 1.234;
    e.confidenceIntervalUpper = 5.678;
    EXPECT_EQ(SP::tiles(e, QStringLiteral("mean"), QStringLiteral("x"))[2].value, QStringLiteral("1.23\u20135.68"));
    EXPECT_EQ(SP::report(e, QStringLiteral("mean"), QStringLiteral("x"), {}, {}).table->rows[2][1], QStringLiteral("[1.234, 5.678]"));
    e.estimate = std::numeric_limits<double>::quiet_NaN();
    e.standardError = std::numeric_limits<double>::infinity();
    // A count of zero is a real answer and must read "0", unlike the NaN and infinity above, which
    // read as dashes.
    e.validN = 0;
    const auto tiles = SP::tiles(e, QStringLiteral("mean"), QStringLiteral("x"));
    EXPECT_EQ(tiles[0].value, QStringLiteral("--"));
    EXPECT_EQ(tiles[1].value, QStringLiteral("--"));
    EXPECT_EQ(tiles[5].value, QStringLiteral("0"));
    EXPECT_TRUE(SP::report(e, QStringLiteral("mean"), QStringLiteral("x"), {}, {}).apaSummary.contains(QStringLiteral("was -- (SE = --")));
}

// ---- The state cards ----

TEST(SurveyState, CardsFromReadyToTheEstimate) {
    // The gaps are deliberate: the last row has no weight, the fourth has no score, and the third
    // holds the flag value 2 beside a usable weight of 1.
    SvState s(QStringLiteral("age,hh_wt,flag,score,region\n1,2,0,10,a\n2,3,1,12,a\n3,1,2,9,b\n4,2,1,,b\n5,,1,11,b\n"));
    StudioState& st = *s.state;
    // Seeding picks hh_wt although age comes first and is also positive throughout, so the
    // column's name counts. The blank weight in the last row does not rule it out.
    st.svSeed();
    EXPECT_EQ(st.svWeight(), QStringLiteral("hh_wt"));
    EXPECT_EQ(st.svVar(), QStringLiteral("age"));
    EXPECT_TRUE(st.svStrata().isEmpty());
    EXPECT_EQ(s.lastCard(), QStringLiteral("readyCard"));
    EXPECT_EQ(s.page().leadCards.front().tag, QStringLiteral("Taylor linearization"));

    // A proportion of a variable holding 2 among the rows with a usable weight: the coding card.
    s.design(QStringLiteral("hh_wt"), {}, {}, QStringLiteral("flag"), QStringLiteral("proportion"));
    st.runSurvey();
    ASSERT_EQ(s.lastCard(), QStringLiteral("codingCard"));
    EXPECT_EQ(s.page().cards.back().lines.front().title, QStringLiteral("flag is not coded 0/1"));
    EXPECT_FALSE(s.page().reportItem);

    // Without the row holding 2 (its weight made zero) the proportion is estimated.
    st.updateDatasetCell(2, 1, QStringLiteral("0"));
    st.runSurvey();
    FitResultPage page = s.page();
    ASSERT_EQ(page.tiles.size(), 8u);
    EXPECT_EQ(page.tiles[0].title, QStringLiteral("Proportion"));
    // Weights 2, 3, 2 over flags 0, 1, 1: 5/7.
    EXPECT_EQ(page.tiles[0].value, QStringLiteral("0.714"));
    ASSERT_TRUE(page.reportItem);
    EXPECT_EQ(page.reportItem->title, QStringLiteral("Weighted proportion of flag"));

    // Any design edit asks for a new Run; the weights switch does not.
    st.surveyWeightsActive.set(true);
    EXPECT_TRUE(st.svHasRun());
    st.svChoose(Field::estimand, QStringLiteral("total"));
    EXPECT_EQ(s.lastCard(), QStringLiteral("readyCard"));

    // No weight: "Check setup".
    st.svChoose(Field::weight, QString());
    st.runSurvey();
    EXPECT_EQ(s.lastCard(), QStringLiteral("checkSetupCard"));
}

TEST(SurveyState, ABlockedEstimateSaysWhyAndOffersNothingToStage) {
    // Every row with a usable weight lacks the value: no complete case.
    SvState s(QStringLiteral("w,y,psu,one\n1,,a,x\n2,,b,x\n0,4,a,x\n0,5,b,x\n"));
    StudioState& st = *s.state;
    // Rows with a positive weight have no y, and rows with a y have weight zero, so no row
    // supplies both.
    s.design(QStringLiteral("w"), {}, QStringLiteral("psu"), QStringLiteral("y"), QStringLiteral("mean"));
    // A single-valued column is no strata or cluster candidate.
    EXPECT_TRUE(SP::presentSetup(st).designChoices.contains(QStringLiteral("psu")));
    EXPECT_FALSE(SP::presentSetup(st).designChoices.contains(QStringLiteral("one")));
    st.runSurvey();
    const FitResultPage page = s.page();
    const SvFit* fit = st.svShownFit();
    // A blocked run still leaves a fit holding an estimate object; its readiness says whether it
    // may be used. Code that tests only for the object's presence would take a blocked result for
    // a real one.
    ASSERT_TRUE(fit && fit->estimate);
    EXPECT_FALSE(fit->estimate->readiness.canRun());
    ASSERT_EQ(page.cards.back().objectName, QStringLiteral("blockedCard"));
    EXPECT_EQ(page.cards.back().lines.size(), 1u);
    EXPECT_FALSE(page.cards.back().lines.front().detail.isEmpty());
    EXPECT_TRUE(page.tiles.empty());
    EXPECT_FALSE(page.reportItem);

    // Values on the weighted rows: estimated, with the engine's cautions (fewer than 30 cases,
    // few PSUs) shown.
    st.updateDatasetCell(0, 1, QStringLiteral("3"));
    st.updateDatasetCell(1, 1, QStringLiteral("6"));
    st.runSurvey();
    const FitResultPage estimated = s.page();
    // Cautions do not withhold the result: the readiness card and the report item appear together,
    // unlike the blocked card above.
    ASSERT_EQ(estimated.cards.back().objectName, QStringLiteral("readinessCard"));
    EXPECT_FALSE(estimated.cards.back().lines.empty());
    EXPECT_TRUE(estimated.reportItem);
}

TEST(SurveyState, TheSeededWeightIsOneTheDesignAccepts) {
    // A weight must be finite and positive in every row it is present in: a column with a
    // negative (a growth score) or a zero is never seeded, even one named like a weight.
    struct Case {
        const char* csv;
        const char* weight;
        const char* variable;
    };
    // In the first case growth has a -3, so size, the next column that qualifies, is the weight.
    // In the second the zero rules out base_wt and growth takes its place. In the third neither
    // column qualifies and the weight stays empty. The variable is then the first column not used
    // as the weight.
    const Case cases[] = {
        {"growth,size,score\n-3,10,1\n4,12,2\n5,,3\n", "size", "growth"},
        {"base_wt,growth,size\n0,1,10\n1,2,12\n2,3,9\n", "growth", "base_wt"},
        {"growth,delta\n-3,0\n4,2\n", "", "growth"},
    };
    for (const Case& c : cases) {
        SvState s(QString::fromUtf8(c.csv));
        s.state->svSeed();
        // Qt compares a null and an empty QString as equal, so the third case holds whichever of
        // the two the state keeps for "no weight".
        EXPECT_EQ(s.state->svWeight(), QString::fromUtf8(c.weight)) << c.csv;
        EXPECT_EQ(s.state->svVar(), QString::fromUtf8(c.variable)) << c.csv;
    }
}

TEST(SurveyState, DesignPickersOfferIdLikeColumnsAndTheSeedFallsBack) {
    QString csv = QStringLiteral("age,income,school\n");
    // Ages run from 20 to 59 and then repeat, incomes rise by 17 from 1000, and each row has its
    // own school name. Both numeric columns are positive throughout, so either could serve as a
    // weight.
    for (int i = 0; i < 80; ++i) csv += QString::number(20 + i % 40) + QLatin1Char(',') + QString::number(1000 + 17 * i) + QStringLiteral(",s") + QString::number(i) + QLatin1Char('\n');
    SvState s(csv);
    StudioState& st = *s.state;
    // No column is named like a weight here, so seeding falls back to the first one that
    // qualifies, age, and the variable moves on to income.
    st.svSeed();
    EXPECT_EQ(st.svWeight(), QStringLiteral("age"));
    EXPECT_EQ(st.svVar(), QStringLiteral("income"));
    // 80 distinct schools: more than any grouping factor may hold, still a cluster candidate.
    const SurveySetupModel model = SP::presentSetup(st);
    EXPECT_TRUE(model.designChoices.contains(QStringLiteral("school")));
    EXPECT_FALSE(model.showsProportionNote);
    // The note depends on the chosen estimand alone; no run is needed for it to appear.
    st.svChoose(Field::estimand, QStringLiteral("proportion"));
    EXPECT_TRUE(SP::presentSetup(st).showsProportionNote);
}

// ---- Kept by choices and data; large data on the runner ----

TEST(SurveyState, AnUnchangedRunComputesNothingAndLargeDataRunsInTheBackground) {
    auto runner = std::make_shared<QueuedTaskRunner>();
    SvState s(QStringLiteral("w,y,g\n1,2,a\n2,3,b\n1,4,a\n3,5,b\n2,6,a\n"), runner);
    StudioState& st = *s.state;
    st.svBackgroundCells = 0;  // every estimate goes to the runner
    s.design(QStringLiteral("w"), {}, {}, QStringLiteral("y"), QStringLiteral("mean"));
    st.runSurvey();
    ASSERT_EQ(runner->jobs.size(), 1u);
    EXPECT_EQ(s.lastCard(), QStringLiteral("runningCard"));
    // The same run is already queued, so asking again must not add a second job.
    st.runSurvey();
    EXPECT_EQ(runner->jobs.size(), 1u);
    runner->finishAll();
    // The address of the kept fit is remembered so that the check after the next run can tell the
    // same object from an equal one computed anew.
    const SvFit* kept = st.svFit().get();
    ASSERT_TRUE(kept && kept->estimate);
    EXPECT_TRUE(s.page().reportItem);

    // Going to total and back without a run in between restores the choices the kept fit was made
    // for, so the next run finds it and queues nothing.
    st.svChoose(Field::estimand, QStringLiteral("total"));
    st.svChoose(Field::estimand, QStringLiteral("mean"));
    st.runSurvey();
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_EQ(st.svFit().get(), kept);

    // The choices are unchanged, but the data are not: the old estimate must stop being shown at
    // once, and the next run has to queue a job again.
    st.updateDatasetCell(0, 1, QStringLiteral("42"));
    EXPECT_EQ(st.svShownFit(), nullptr);
    st.runSurvey();
    ASSERT_EQ(runner->jobs.size(), 1u);
    runner->finishAll();
    EXPECT_NE(st.svFit().get(), kept);
}

// ---- Against R's survey package ----

TEST(SurveyState, TheApiSamplesAgreeWithTheSurveyPackage) {
    struct Case {
        // The key serves both as the failure trace and as the entry looked up in the reference
        // file, so the two must be spelled alike.
        const char* key;
        const char* fixture;
        const char* strata;
        const char* cluster;
        const char* variable;
        const char* estimand;
    };
    const Case cases[] = {
        {"strat_mean_api00", "apistrat.csv", "stype", "", "api00", "mean"},
        {"strat_total_enroll", "apistrat.csv", "stype", "", "enroll", "total"},
        {"strat_prop_schwide", "apistrat.csv", "stype", "", "schwide", "proportion"},
        {"clus_mean_api00", "apiclus1.csv", "", "dnum", "api00", "mean"},
        {"clus_total_enroll", "apiclus1.csv", "", "dnum", "enroll", "total"},
        {"clus_prop_schwide", "apiclus1.csv", "", "dnum", "schwide", "proportion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SvState s{std::string(c.fixture)};
        s.design(QStringLiteral("pw"), QString::fromLatin1(c.strata), QString::fromLatin1(c.cluster), QString::fromLatin1(c.variable),
                 QString::fromLatin1(c.estimand));
        s.state->runSurvey();
        const SvFit* fit = s.state->svShownFit();
        ASSERT_TRUE(fit && fit->estimate);
        const WeightedEstimate& e = *fit->estimate;
        const std::vector<double> r = svReference(c.key);
        // The tolerance is relative for values above 1 and absolute below: a reference of 660
        // allows a difference of 0.00066, a proportion 0.000001. The floor of 1 keeps the
        // allowance from shrinking to nothing near zero.
        const auto near = [](double got, double want) { EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::abs(want))); };
        near(e.estimate, r[0]);
        near(e.standardError, r[1]);
        near(e.confidenceIntervalLower, r[2]);
        near(e.confidenceIntervalUpper, r[3]);
        // The reference file gives the df as a double; it is a whole number, so it is cast and
        // compared exactly.
        EXPECT_EQ(e.designDegreesOfFreedom, static_cast<std::int64_t>(r[4]));
        // The design effect is taken over the linearised values' own with-replacement variance,
        // which leaves out the weighting effect; with equal weights (the cluster sample) it is
        // the survey package's deff.
        ASSERT_TRUE(e.designEffect);
        near(*e.designEffect, r[6]);
        // Only the cluster sample is held to the package's own design effect as well; in the
        // stratified sample the weights differ, so the two definitions part.
        if (std::string(c.fixture) == "apiclus1.csv") near(*e.designEffect, r[5]);
        EXPECT_EQ(e.varianceMethod, DesignVarianceMethod::taylorLinearization);
        EXPECT_TRUE(s.page().reportItem);
    }
}

}  // namespace zentra::survey_presenter_test
