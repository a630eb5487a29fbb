// The data quality screen's missing-data, imputation and cleaning cards and their inspector
// panel, as texts: the diagnostics' tiles, rows, patterns and MCAR verdicts; the imputation
// card through a single imputation, a cancelled and a finished chained-equation run and the
// pooled analyses; the cleaning card's flags and messages; the panel's entries and options.
// R's airquality (Ozone and Solar.R missing) checks the pattern counts against mice::md.pattern
// and the pooled regression against mice::pool (tools/missing_data_reference.R).

#include "app/state/screens/missing_data_cards_presenter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>

#include "app/state/studio_state.h"
#include "core/prep/multiple_imputation.h"
#include "project_test_support.h"
#include "line_text_printer.h"
#include "state_test_support.h"

namespace zentra {
// Readable failures for the card texts.
inline void PrintTo(const PillText& pill, std::ostream* os) {
    *os << pill.text.toStdString() << " [" << pill.symbol.toStdString() << ", "
        << static_cast<int>(pill.tint) << "]";
}
inline void PrintTo(const PatternRowText& row, std::ostream* os) {
    *os << row.flags.toStdString() << " | " << row.cases.toStdString();
}
inline void PrintTo(const MissingRowText& row, std::ostream* os) {
    *os << row.name.toStdString() << " " << row.count.toStdString() << " "
        << row.percent.toStdString();
}
inline void PrintTo(const TileText& tile, std::ostream* os) {
    *os << tile.title.toStdString() << " = " << tile.value.toStdString() << " ("
        << tile.detail.toStdString() << ")";
}
}  // namespace zentra

namespace zentra::missing_data_cards_test {

using zentra::testing::datasetOf;
using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

namespace {

const QString kFixtures = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/");
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> cells(std::initializer_list<const char*> texts) {
    return {texts.begin(), texts.end()};
}

NamedNumericColumns namedColumns(const std::vector<std::pair<QString, NumericColumn>>& columns) {
    NamedNumericColumns input;
    for (const auto& [name, column] : columns) {
        input.names.append(name);
        input.columns.push_back(column);
    }
    return input;
}

// R's airquality as written by tools/missing_data_reference.R: six numeric columns, empty cells
// missing.
ImportedDataset airquality() {
    QFile file(kFixtures + QStringLiteral("airquality.csv"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList headers = lines.front().split(u',');
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
    for (const auto& header : headers) columns.push_back({header.toStdString(), {}});
    for (qsizetype row = 1; row < lines.size(); ++row) {
        const QStringList fields = lines[row].split(u',');
        for (qsizetype c = 0; c < headers.size(); ++c)
            columns[static_cast<std::size_t>(c)].second.push_back(fields.value(c).toStdString());
    }
    return datasetOf(columns, "airquality");
}

QJsonObject reference() {
    QFile file(kFixtures + QStringLiteral("missing_data_reference.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

LittleMCARResult mcar(double statistic, std::int64_t df, double p) {
    LittleMCARResult result;
    result.statistic = statistic;
    result.degreesOfFreedom = df;
    result.pValue = p;
    result.patternCount = 3;
    return result;
}

MissingDataSummary someMissing() {
    MissingDataSummary summary;
    summary.nVariables = 2;
    summary.nRows = 10;
    summary.missingCells = 3;
    return summary;
}

}  // namespace

// ---- Missing-data diagnostics ----

TEST(MissingDataCardText, TilesRowsAndPatternsFollowTheData) {
    // One variable of 400 rows, 12 of them missing: "12 of 400" and "1 variables" (no singular).
    NumericColumn scores(400);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (i % 33 != 5 || i > 370) scores[i] = static_cast<double>(i % 7);
    }
    const auto single =
        MissingDataCardPresenter::present(namedColumns({{QStringLiteral("score"), scores}}));
    ASSERT_EQ(single.tiles.size(), 4u);
    EXPECT_EQ(single.tiles[0],
              (TileText{"Complete cases", "388", "97.0%", "checkmark.rectangle.stack"}));
    EXPECT_EQ(single.tiles[1], (TileText{"Missing cells", "3.0%", "12 of 400", "square.dashed"}));
    EXPECT_EQ(single.tiles[2], (TileText{"Patterns", "2", "distinct", "rectangle.grid.1x2"}));
    EXPECT_EQ(single.tiles[3], (TileText{"Rows", "400", "1 variables", "number"}));

    // Rows only for variables with a missing value, in column order whatever their counts; a
    // name shorter than three characters stays whole in the pattern header.
    const auto three = MissingDataCardPresenter::present(namedColumns({
        {QStringLiteral("anxiety"), {1.0, std::nullopt, 3.0, 4.0, std::nullopt}},
        {QStringLiteral("x"), {1.0, 2.0, 3.0, 4.0, 5.0}},
        {QStringLiteral("mood"), {std::nullopt, 2.0, 3.0, 4.0, 6.0}},
    }));
    EXPECT_EQ(three.rows,
              (std::vector<MissingRowText>{{"anxiety", "2", "40.0%"}, {"mood", "1", "20.0%"}}));
    EXPECT_FALSE(three.noMissingLine);
    ASSERT_TRUE(three.showsPatterns);
    EXPECT_EQ(three.patternHeader, QStringLiteral("anx x moo"));
    EXPECT_EQ(three.patternHeads, (QStringList{"anx", "x", "moo"}));
    EXPECT_EQ(three.patternNames, (QStringList{"anxiety", "x", "mood"}));
    // Two complete rows and two missing only anxiety (more present flags first), then the one
    // row missing mood.
    EXPECT_EQ(three.patterns, (std::vector<PatternRowText>{{"✓   ✓   ✓", "2 cases", {true, true, true}},
                                                           {"—   ✓   ✓", "2 cases", {false, true, true}},
                                                           {"✓   ✓   —", "1 case", {true, true, false}}}));
}

TEST(MissingDataCardText, EmptyAndCompleteDataSets) {
    const auto none = MissingDataCardPresenter::present(NamedNumericColumns{});
    ASSERT_TRUE(none.noNumericLine);
    EXPECT_EQ(none.noNumericLine->title, QStringLiteral("No numeric fields"));
    EXPECT_EQ(none.noNumericLine->tint, LineTint::gray);
    EXPECT_TRUE(none.tiles.empty());
    EXPECT_FALSE(none.verdict);

    const auto noRows = MissingDataCardPresenter::present(
        namedColumns({{QStringLiteral("a"), {}}, {QStringLiteral("b"), {}}}));
    EXPECT_EQ(noRows.tiles[0].value, QStringLiteral("0"));
    EXPECT_EQ(noRows.tiles[0].detail, QStringLiteral("0.0%"));
    EXPECT_EQ(noRows.tiles[1].value, QStringLiteral("0.0%"));
    EXPECT_EQ(noRows.tiles[1].detail, QStringLiteral("0 of 0"));
    EXPECT_EQ(noRows.tiles[2].value, QStringLiteral("0"));
    ASSERT_TRUE(noRows.noMissingLine);
    EXPECT_EQ(noRows.noMissingLine->title, QStringLiteral("No missing values"));
    EXPECT_FALSE(noRows.showsPatterns);
    EXPECT_FALSE(noRows.verdict);

    // Nothing missing: one pattern, no patterns card, and the verdict says nothing is missing
    // rather than that the test could not be computed.
    const auto complete = MissingDataCardPresenter::present(
        namedColumns({{QStringLiteral("a"), {1.0, 2.0, 3.0, 5.0}},
                      {QStringLiteral("b"), {2.0, 1.0, 4.0, 3.0}}}));
    ASSERT_TRUE(complete.noMissingLine);
    EXPECT_TRUE(complete.rows.empty());
    EXPECT_FALSE(complete.showsPatterns);
    ASSERT_TRUE(complete.verdict);
    EXPECT_EQ(complete.verdict->title, QStringLiteral("Nothing is missing"));
    EXPECT_EQ(complete.verdict->tint, LineTint::brand);
}

TEST(MissingDataCardText, MCARVerdicts) {
    const MissingDataSummary summary = someMissing();
    struct Case {
        LittleMCARResult test;
        const char* title;
        LineTint tint;
        const char* ending;
    };
    LittleMCARResult blocked = mcar(3.2, 2, 0.4);
    blocked.readiness.status = AnalysisReadinessStatus::blocked;
    blocked.readiness.issues.push_back(
        {AnalysisReadinessStatus::blocked, MissingDataAnalysis::kSingularPatternMessage});
    const std::vector<Case> cases = {
        {mcar(12.4, 7, 0.088), "Missingness looks completely random", LineTint::brand,
         "though it still costs power. Little's MCAR: chi-square = 12.40, df = 7, p = .088."},
        // p exactly .05 is not a rejection.
        {mcar(11.07, 5, 0.05), "Missingness looks completely random", LineTint::brand, "p = .050."},
        {mcar(30.1, 4, 0.0312), "Missingness likely depends on the data", LineTint::orange,
         "over listwise deletion. Little's MCAR: chi-square = 30.10, df = 4, p = .031."},
        {mcar(90.0, 4, 0.0004), "Missingness likely depends on the data", LineTint::orange,
         "p < .001."},
        {mcar(kNaN, 0, kNaN), "Little's MCAR: not estimable", LineTint::orange,
         "prefer multiple imputation over listwise deletion."},
        // A blocked test is never read as random, whatever p it carries, and says why.
        {blocked, "Little's MCAR: not estimable", LineTint::orange,
         "prefer multiple imputation over listwise deletion."},
    };
    for (const auto& c : cases) {
        const auto line = MissingDataCardPresenter::verdict(summary, c.test);
        ASSERT_TRUE(line) << c.title;
        EXPECT_EQ(line->title, QString::fromUtf8(c.title));
        EXPECT_EQ(line->tint, c.tint) << c.title;
        EXPECT_TRUE(line->detail.endsWith(QString::fromUtf8(c.ending)))
            << line->detail.toStdString();
    }
    const auto blockedLine = MissingDataCardPresenter::verdict(summary, blocked);
    EXPECT_TRUE(blockedLine->detail.startsWith(
        QString::fromUtf8(MissingDataAnalysis::kSingularPatternMessage)));
    EXPECT_FALSE(MissingDataCardPresenter::verdict(summary, std::nullopt));
    EXPECT_EQ(MissingDataCardPresenter::pText(1.0), QStringLiteral("p = 1.000"));
    EXPECT_EQ(MissingDataCardPresenter::percentText(kNaN), QStringLiteral("--"));
}

TEST(MissingDataCardText, AirqualityPatternsMatchMdPattern) {
    StudioState state;
    state.adoptDataset(airquality(), QStringLiteral("Imported airquality"), StudioScreen::overview,
                       false);
    const NamedNumericColumns input = state.numericNamesAndColumns();
    ASSERT_EQ(input.names, (QStringList{"Ozone", "Solar.R", "Wind", "Temp", "Month", "Day"}));
    std::vector<std::string> names;
    for (const auto& name : input.names) names.push_back(name.toStdString());
    const MissingDataSummary summary = MissingDataAnalysis::summary(input.columns, names);

    // mice::md.pattern(airquality): the same patterns with the same counts (md.pattern orders
    // them its own way, so they are compared by their flags).
    std::map<std::vector<bool>, std::int64_t> expected;
    for (const auto& value : reference()[QStringLiteral("md_pattern")].toArray()) {
        std::vector<bool> present;
        for (const auto& flag : value.toObject()[QStringLiteral("present")].toArray())
            present.push_back(flag.toBool());
        expected[present] = value.toObject()[QStringLiteral("count")].toInteger();
    }
    std::map<std::vector<bool>, std::int64_t> ours;
    for (const auto& pattern : summary.patterns) ours[pattern.present] = pattern.count;
    EXPECT_EQ(ours, expected);

    const MissingDataCardModel card = MissingDataCardPresenter::present(input);
    EXPECT_EQ(card.rows,
              (std::vector<MissingRowText>{{"Ozone", "37", "24.2%"}, {"Solar.R", "7", "4.6%"}}));
    EXPECT_EQ(card.tiles[0].value, QStringLiteral("111"));
    EXPECT_EQ(card.tiles[1].detail, QStringLiteral("44 of 918"));
    EXPECT_EQ(card.patternHeader, QStringLiteral("Ozo Sol Win Tem Mon Day"));
    EXPECT_EQ(card.patterns.front(), (PatternRowText{"✓   ✓   ✓   ✓   ✓   ✓", "111 cases", std::vector<bool>(6, true)}));
    ASSERT_TRUE(card.verdict);
    EXPECT_NE(card.verdict->title, QStringLiteral("Little's MCAR: not estimable"));
}

// ---- Imputation results ----

struct ImputationCard : ::testing::Test {
    ImputationCard() {
        fakes.tasks = runner;
        state = std::make_unique<StudioState>(fakes.services());
    }
    void adopt(ImportedDataset data) {
        state->adoptDataset(std::move(data), QStringLiteral("Imported"), StudioScreen::dataQuality,
                            false);
    }
    ImportedDataset study() {
        return datasetOf({{"A", cells({"1", "2", "", "4", "5", "6", "7", "8", "9", "10"})},
                          {"B", cells({"2", "4", "", "6", "", "8", "10", "12", "14", "16"})},
                          {"Aux", cells({"3.1", "1.2", "4.3", "1.4", "5.5", "9.6", "2.7", "6.8",
                                         "5.9", "3.2"})}});
    }
    ImputationCardModel card() const { return ImputationCardPresenter::present(*state); }

    std::shared_ptr<QueuedTaskRunner> runner = std::make_shared<QueuedTaskRunner>();
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(ImputationCard, SingleImputationMessagesAndUndo) {
    adopt(study());
    EXPECT_EQ(card().tag, QStringLiteral("Set up on the right"));
    EXPECT_EQ(card().lead.title, QStringLiteral("Configure on the right"));

    state->impMethod.set(QStringLiteral("mean"));
    state->runImputation();  // no target chosen yet
    EXPECT_EQ(card().lead, (LineText{"exclamationmark.triangle", "Imputation",
                                     "Select at least one variable to impute.", LineTint::orange}));

    state->impTargets.set({QStringLiteral("A")});
    state->impPredictors.set({QStringLiteral("A"), QStringLiteral("Aux")});
    state->runImputation();
    ImputationCardModel done = card();
    EXPECT_EQ(done.lead.title, QStringLiteral("Imputed variables created"));
    EXPECT_TRUE(
        done.lead.detail.startsWith(QStringLiteral("Added 1 single-imputed variable(s) (mean).")));
    EXPECT_EQ(done.undoLabel, QStringLiteral("Undo the single imputation"));
    EXPECT_TRUE(runner->jobs.empty());

    state->undoLastDataChange();
    EXPECT_FALSE(card().undoLabel);
    EXPECT_EQ(state->dataset().columnCount(), 3);
    // A cleaning change holds the snapshot now: the imputation card offers no undo for it.
    state->clVar.set(QStringLiteral("A"));
    state->clUpper.set(QStringLiteral("5"));
    state->clApplyClampToMissing();
    EXPECT_TRUE(state->dataChangeUndo().has_value());
    EXPECT_FALSE(card().undoLabel);
}

TEST_F(ImputationCard, ChainedEquationsCancelThenFinishThenPool) {
    adopt(study());
    state->impTargets.set({QStringLiteral("A"), QStringLiteral("B")});
    state->impPredictors.set({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Aux")});
    state->impRegOutcome.set(QStringLiteral("B"));
    state->impRegPredictors.set({QStringLiteral("A"), QStringLiteral("Aux")});
    const ImportedDataset before = state->dataset();

    // The overlay's busy state while the run is held; Cancel changes nothing.
    state->runImputation();
    EXPECT_TRUE(state->isComputing());
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Running multiple imputation…"));
    EXPECT_TRUE(state->computingCancellable());
    state->cancelComputing();
    runner->finishAll();
    EXPECT_FALSE(state->isComputing());
    EXPECT_EQ(state->impMessage(), QStringLiteral("Imputation canceled. Nothing was changed."));
    EXPECT_TRUE(state->dataset() == before);
    for (std::int64_t row = 0; row < before.rowCount(); ++row) {
        for (std::int64_t column = 0; column < before.columnCount(); ++column) {
            EXPECT_EQ(state->dataset().cell(row, column), before.cell(row, column));
        }
    }
    EXPECT_EQ(card().lead,
              (LineText{"exclamationmark.triangle", "Imputation",
                        "Imputation canceled. Nothing was changed.", LineTint::orange}));

    state->runImputation();
    runner->finishAll();
    ImputationCardModel done = card();
    EXPECT_EQ(done.tag, QStringLiteral("MICE m = 5"));
    EXPECT_EQ(done.lead.title, QStringLiteral("5 imputations generated"));
    EXPECT_EQ(done.lead.detail,
              QStringLiteral("Model variables: A, B, Aux. The imputations are pooled below, not "
                             "averaged. Averaging would understate the standard error."));
    EXPECT_EQ(done.caption, QStringLiteral("Rubin-pooled regression: B ~ predictors"));
    ASSERT_EQ(done.coefficients.size(), 3u);
    EXPECT_EQ(done.coefficients[0].term, QStringLiteral("Intercept"));
    EXPECT_EQ(done.coefficients[1].term, QStringLiteral("A"));
    EXPECT_TRUE(done.coefficients[1].ci.contains(QStringLiteral("–")));
    EXPECT_FALSE(done.exploratoryLine);
    EXPECT_FALSE(done.undoLabel);

    // A cancelled second run leaves the first result on the card, without the cancel sentence.
    state->runImputation();
    state->cancelComputing();
    runner->finishAll();
    EXPECT_EQ(card().tag, QStringLiteral("MICE m = 5"));
    EXPECT_EQ(card().lead.title, QStringLiteral("5 imputations generated"));

    // The analysis picker's change pools again (the panel calls runPooledAnalysis).
    state->impAnalysis.set(QStringLiteral("correlation"));
    state->impCorrX.set(QStringLiteral("A"));
    state->impCorrY.set(QStringLiteral("B"));
    EXPECT_TRUE(card().tiles.empty());  // no record yet: nothing under the result line, no prompt
    EXPECT_FALSE(card().choosePrompt);
    state->runPooledAnalysis();
    runner->finishAll();
    ImputationCardModel correlation = card();
    EXPECT_EQ(correlation.caption, QStringLiteral("Rubin-pooled correlation: A × B"));
    ASSERT_EQ(correlation.tiles.size(), 4u);
    EXPECT_EQ(correlation.tiles[0].title, QStringLiteral("Pooled r"));
    EXPECT_EQ(correlation.tiles[3], (TileText{"m", "5", "imputations", "square.stack.3d.up"}));

    state->impAnalysis.set(QStringLiteral("mean"));
    state->impTarget.set(QStringLiteral("A"));
    state->runPooledAnalysis();
    runner->finishAll();
    ImputationCardModel mean = card();
    EXPECT_EQ(mean.caption, QStringLiteral("Rubin-pooled mean of A"));
    ASSERT_EQ(mean.tiles.size(), 4u);
    EXPECT_EQ(mean.tiles[1].detail, QStringLiteral("Rubin total"));
    EXPECT_TRUE(mean.tiles[2].detail.startsWith(QStringLiteral("df ")));
    EXPECT_FALSE(mean.refusal);

    // A pooled mean Rubin's rules refused shows why, without tiles of NaN.
    state->impPooled.set(MultipleImputation::pool(std::vector<double>{1.0, std::nan("")},
                                                  std::vector<double>{0.1, 0.1}, 0.95));
    ImputationCardModel refused = card();
    EXPECT_EQ(refused.caption, QStringLiteral("Rubin-pooled mean of A"));
    EXPECT_TRUE(refused.tiles.empty());
    EXPECT_EQ(refused.refusal,
              (LineText{"exclamationmark.triangle", "Not pooled",
                        "Pooling needs a finite estimate and variance from every imputed data set.", LineTint::orange}));

    // Any other analysis reads as regression; without coefficients it prompts.
    state->impAnalysis.set(QStringLiteral("something"));
    state->impPooledCoefs.set({});
    EXPECT_EQ(card().choosePrompt->title, QStringLiteral("Choose a pooled analysis"));

    // The exploratory copy adds columns and says so under the result.
    state->addExploratoryCompletedColumns();
    runner->finishAll();
    ImputationCardModel copied = card();
    ASSERT_TRUE(copied.exploratoryLine);
    EXPECT_EQ(copied.exploratoryLine->title, QStringLiteral("Exploratory copy added"));
    EXPECT_TRUE(state->dataset().columnIndex("A (imp, exploratory)").has_value());
}

TEST(ImputationCardText, NumberTexts) {
    EXPECT_EQ(ImputationCardPresenter::fixed(kNaN, 3), QStringLiteral("--"));
    EXPECT_EQ(ImputationCardPresenter::fixed(-0.5, 3), QStringLiteral("-0.500"));
    EXPECT_EQ(ImputationCardPresenter::interval(kNaN, 1.25, 2), QStringLiteral("--–1.25"));
    EXPECT_EQ(ImputationCardPresenter::tableP(kNaN), QStringLiteral("--"));
    EXPECT_EQ(ImputationCardPresenter::tableP(0.0004), QStringLiteral("<.001"));
    EXPECT_EQ(ImputationCardPresenter::tableP(0.0312), QStringLiteral(".031"));
    EXPECT_EQ(ImputationCardPresenter::tableP(1.0), QStringLiteral("1.000"));
}

// Ozone ~ Temp + Wind over m = 20 completed copies of airquality, against mice::pool over
// mice's own m = 20 runs (predictive mean matching, every column a predictor). The two
// imputation engines draw differently, so agreement is Monte-Carlo agreement: each estimate
// within half of mice's pooled standard error of the m = 200 reference, and standard errors
// within 15 % of it.
TEST_F(ImputationCard, AirqualityPooledRegressionIsCloseToMicePool) {
    adopt(airquality());
    state->impMethod.set(QStringLiteral("mice"));
    state->impM.set(20);
    state->impTargets.set({QStringLiteral("Ozone"), QStringLiteral("Solar.R")});
    state->impPredictors.set({"Ozone", "Solar.R", "Wind", "Temp", "Month", "Day"});
    state->impAnalysis.set(QStringLiteral("regression"));
    state->impRegOutcome.set(QStringLiteral("Ozone"));
    state->impRegPredictors.set({QStringLiteral("Temp"), QStringLiteral("Wind")});
    state->runImputation();
    runner->finishAll();
    ASSERT_TRUE(state->impResult());
    EXPECT_EQ(card().tag, QStringLiteral("MICE m = 20"));
    const auto& coefficients = state->impPooledCoefs();
    ASSERT_EQ(coefficients.size(), 3u);

    const QJsonObject stable = reference()[QStringLiteral("pooled_m200")].toObject();
    const QJsonArray estimates = stable[QStringLiteral("estimate")].toArray();
    const QJsonArray errors = stable[QStringLiteral("std_error")].toArray();
    // mice names the terms (Intercept), Temp, Wind; ours Intercept, then the predictors in model
    // order.
    std::map<std::string, int> row{{"Intercept", 0}, {"Temp", 1}, {"Wind", 2}};
    for (const auto& coefficient : coefficients) {
        ASSERT_TRUE(row.count(coefficient.name)) << coefficient.name;
        const int i = row[coefficient.name];
        const double b = estimates[i].toDouble();
        const double se = errors[i].toDouble();
        EXPECT_NEAR(coefficient.estimate, b, 0.5 * se) << coefficient.name;
        EXPECT_NEAR(coefficient.standardError, se, 0.15 * se) << coefficient.name;
        RecordProperty(coefficient.name + "_b", std::to_string(coefficient.estimate));
        RecordProperty(coefficient.name + "_se", std::to_string(coefficient.standardError));
    }
}

// ---- Cleaning results ----

struct CleaningCard : ImputationCard {};

TEST_F(CleaningCard, FlagsDuplicatesAndMessages) {
    // Three identical rows and one identical pair; rows differing only in case or a space are
    // not duplicates.
    adopt(datasetOf(
        {{"score", cells({"1", "1", "1", "2", "2", "2", "2", "5", "6", "7", "8", "9", "100"})},
         {"group", cells({"a", "a", "a", "b", "b", "B", "b ", "c", "c", "c", "c", "c", "c"})}}));
    CleaningCardModel none = CleaningCardPresenter::present(*state);
    EXPECT_EQ(none.tag, QStringLiteral("Set up on the right"));
    EXPECT_TRUE(none.rangePills.empty());
    EXPECT_TRUE(none.outlierPills.empty());
    ASSERT_TRUE(none.duplicates);
    EXPECT_EQ(none.duplicates->title, QStringLiteral("3 duplicate row(s) in 2 group(s)"));
    EXPECT_EQ(none.duplicates->tint, LineTint::orange);

    // Tukey fences from type-7 quartiles of 1 1 1 2 2 2 2 5 6 7 8 9 100: Q1 = x(4) = 2,
    // Q3 = x(10) = 7, fences 2 - 7.5 = -5.5 and 7 + 7.5 = 14.5; only 100 is outside.
    state->clVar.set(QStringLiteral("score"));
    CleaningCardModel chosen = CleaningCardPresenter::present(*state);
    EXPECT_EQ(chosen.tag, QStringLiteral("score"));
    EXPECT_EQ(chosen.rangePills,
              (std::vector<PillText>{{"Below: 0", "arrow.down", LineTint::green},
                                     {"Above: 0", "arrow.up", LineTint::green},
                                     {"Observed 1.00–100.00", "ruler", LineTint::brand}}));
    EXPECT_EQ(chosen.outlierPills,
              (std::vector<PillText>{
                  {"Tukey IQR (1.5 x IQR fences): 1 flagged", "dot.scope", LineTint::orange},
                  {"Fences -5.50–14.50", "arrow.left.and.right", LineTint::brand}}));

    state->clOutlierMethod.set(OutlierMethod::zScore);
    EXPECT_EQ(CleaningCardPresenter::present(*state).outlierPills.front().text.left(17),
              QStringLiteral("Z-score (|z| > 3)"));

    // The clamp refuses without bounds, then creates "score Cleaned".
    state->clApplyClampToMissing();
    EXPECT_EQ(CleaningCardPresenter::present(*state).messageLine,
              (LineText{"exclamationmark.triangle", "Cleaning",
                        "Set a lower and/or upper bound first.", LineTint::orange}));
    state->clLower.set(QStringLiteral("2"));
    state->clUpper.set(QStringLiteral("10"));
    CleaningCardModel bounded = CleaningCardPresenter::present(*state);
    EXPECT_EQ(bounded.rangePills[0], (PillText{"Below: 3", "arrow.down", LineTint::orange}));
    EXPECT_EQ(bounded.rangePills[1], (PillText{"Above: 1", "arrow.up", LineTint::orange}));
    state->clApplyClampToMissing();
    CleaningCardModel cleaned = CleaningCardPresenter::present(*state);
    ASSERT_TRUE(cleaned.messageLine);
    EXPECT_EQ(cleaned.messageLine->title, QStringLiteral("Cleaned variable created"));
    EXPECT_EQ(cleaned.messageLine->detail,
              QStringLiteral("score Cleaned was added with out-of-range values set to missing."));
    EXPECT_TRUE(state->dataset().columnIndex("score Cleaned").has_value());
}

// The cards work their diagnostics out again only when the cells they read changed: equal
// inputs after a change of the log, different ones after an edit of a cell, also an edit made
// in place (no copy shares the column).
TEST_F(CleaningCard, CardInputsChangeOnlyWithTheCells) {
    state->adoptDataset(datasetOf({{"A", {"1", "2", ""}}, {"B", {"4", "4", "6"}}, {"Name", {"x", "y", "z"}}}),
                        QStringLiteral("Imported"), StudioScreen::overview, true);
    const auto input = MissingDataCardPresenter::input(*state);
    EXPECT_EQ(input.names, (QStringList{"A", "B"}));
    EXPECT_EQ(input.cellCount(), 6);
    state->transformationLog.edit([](QStringList& log) { log.append(QStringLiteral("A note.")); });
    EXPECT_EQ(MissingDataCardPresenter::input(*state), input);
    state->updateDatasetCell(2, 0, QStringLiteral("3"));
    EXPECT_NE(MissingDataCardPresenter::input(*state), input);

    // The duplicate rows: a copy sharing the columns has the same cells until one is edited,
    // a text column included (its numbers are not read, its texts are).
    const auto numbers = MissingDataCardPresenter::input(*state);
    const auto copy = std::make_shared<const ImportedDataset>(state->dataset().withoutImportReport());
    state->transformationLog.edit([](QStringList& log) { log.append(QStringLiteral("Another note.")); });
    EXPECT_TRUE(CleaningCardPresenter::sameCells(*copy, state->dataset()));
    state->updateDatasetCell(0, 2, QStringLiteral("y"));
    EXPECT_EQ(MissingDataCardPresenter::input(*state), numbers);
    EXPECT_FALSE(CleaningCardPresenter::sameCells(*copy, state->dataset()));
    EXPECT_EQ(copy->cell(0, 2), "x");  // the copy keeps the cells it was made of
    // The report made elsewhere is the one shown; none yet shows no duplicates line.
    EXPECT_FALSE(CleaningCardPresenter::present(*state, std::nullopt).duplicates.has_value());
    EXPECT_EQ(CleaningCardPresenter::present(*state, CleaningCardPresenter::duplicateRows(state->dataset())).duplicates,
              CleaningCardPresenter::present(*state).duplicates);
}

TEST_F(CleaningCard, NoNumericFieldsOrNoSpread) {
    adopt(datasetOf({{"name", cells({"x", "x", "y"})}}));
    CleaningCardModel text = CleaningCardPresenter::present(*state);
    ASSERT_TRUE(text.noNumericLine);
    EXPECT_EQ(text.noNumericLine->tint, LineTint::gray);
    EXPECT_FALSE(text.duplicates);  // the text column's duplicate rows are not reported

    adopt(datasetOf({{"v", cells({"", "", "", ""})}, {"w", cells({"1", "2", "3", "4"})}}));
    state->clVar.set(QStringLiteral("w"));
    CleaningCardModel few = CleaningCardPresenter::present(*state);
    // Four evenly spread values: nothing is flagged, in green.
    EXPECT_EQ(few.outlierPills.front().tint, LineTint::green);
    EXPECT_EQ(few.duplicates->title, QStringLiteral("No duplicate rows"));
}

// ---- The setup panel ----

TEST_F(ImputationCard, SetupPanelEntriesAndPooledOptions) {
    namespace P = DataQualitySetupPresenter;
    std::vector<QString> methods;
    for (const auto& entry : P::methodEntries()) methods.push_back(entry.text + u'=' + entry.value);
    EXPECT_EQ(methods,
              (std::vector<QString>{"MICE (multiple)=mice", "Mean (single)=mean",
                                    "Median (single)=median", "Regression (single)=regression"}));
    EXPECT_EQ(P::minimumM, 2);
    EXPECT_EQ(P::maximumM, 50);
    EXPECT_EQ(P::outlierEntries().front(), (PickerEntry{"Tukey IQR (1.5 x IQR fences)", "iqr"}));
    EXPECT_EQ(P::outlierEntries().back(), (PickerEntry{"Z-score (|z| > 3)", "zScore"}));

    adopt(study());
    EXPECT_TRUE(P::showsMStepper(*state));
    EXPECT_FALSE(P::showsPooledSection(*state));
    state->impSeed();
    state->runImputation();
    runner->finishAll();
    ASSERT_TRUE(P::showsPooledSection(*state));
    EXPECT_EQ(P::resultNames(*state), (QStringList{"A", "B", "Aux"}));
    // The outcome is not offered as a predictor (it may stay in the set).
    state->impRegOutcome.set(QStringLiteral("A"));
    std::vector<std::string> offered;
    for (const auto& variable : P::regressionPredictorOptions(*state))
        offered.push_back(variable.name);
    EXPECT_EQ(offered, (std::vector<std::string>{"B", "Aux"}));
    // A renamed column stays in the pickers but leaves the predictor list.
    state->renameVariable(QStringLiteral("Aux"), QStringLiteral("Helper"));
    offered.clear();
    for (const auto& variable : P::regressionPredictorOptions(*state))
        offered.push_back(variable.name);
    EXPECT_EQ(offered, (std::vector<std::string>{"B"}));
    EXPECT_EQ(P::resultNames(*state), (QStringList{"A", "B", "Aux"}));

    // A single method hides the stepper and the pooled section; the result stays.
    state->impMethod.set(QStringLiteral("median"));
    EXPECT_FALSE(P::showsMStepper(*state));
    EXPECT_FALSE(P::showsPooledSection(*state));
    EXPECT_TRUE(state->impResult());
}

}  // namespace zentra::missing_data_cards_test
