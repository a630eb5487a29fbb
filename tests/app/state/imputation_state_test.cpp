// The imputation card's state: the checks before a run, single imputation into new columns, the
// chained-equation run behind the cancellable busy state, the pooled analysis, exploratory
// completed columns and the card's defaults.

#include "app/state/studio_state.h"
#include "core/prep/derived_variables.h"
#include "core/prep/multiple_imputation.h"
#include "core/regression/mice_analysis.h"

#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using zentra::DataOpOutcome;
using zentra::ImportedDataset;
using zentra::MultipleImputationResult;
using zentra::RunKind;
using zentra::StudioScreen;
using zentra::StudioState;
using zentra::testing::datasetOf;
using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

namespace {

const QString kMiceLabel = QStringLiteral("Running multiple imputation…");

// Ten rows. A: one cell missing; B: two missing; Heavy: six missing (more than half);
// Aux: complete. Observed A sorted: 1 2 4 5 6 7 8 9 10 (median 6); observed B: 2 4 6 8 10 12
// 14 16 (median (8 + 10) / 2 = 9).
ImportedDataset imputationStudy() {
    return datasetOf({{"A", {"1", "2", "", "4", "5", "6", "7", "8", "9", "10"}},
                      {"B", {"2", "4", "", "6", "", "8", "10", "12", "14", "16"}},
                      {"Heavy", {"1.5", "", "", "", "2.5", "", "", "", "3.5", "4.5"}},
                      {"Aux", {"3.1", "1.2", "4.3", "1.4", "5.5", "9.6", "2.7", "6.8", "5.9", "3.2"}}});
}

struct ImputationState : ::testing::Test {
    ImputationState() {
        fakes.tasks = runner;
        state = std::make_unique<StudioState>(fakes.services());
        state->adoptDataset(imputationStudy(), QStringLiteral("Imported Study"), StudioScreen::overview, false);
    }

    void choose(std::initializer_list<QString> targets, const QString& method = QStringLiteral("mice")) {
        state->impTargets.set(QSet<QString>(targets));
        state->impPredictors.set({QStringLiteral("Aux")});
        state->impMethod.set(method);
    }
    QStringList headers() const {
        QStringList names;
        for (const auto& header : state->dataset().headers) names.append(QString::fromStdString(header));
        return names;
    }
    QStringList columnTexts(const QString& name) const {
        QStringList texts;
        for (const auto& cell : state->dataset().values(name.toStdString())) texts.append(QString::fromStdString(cell));
        return texts;
    }

    std::shared_ptr<QueuedTaskRunner> runner = std::make_shared<QueuedTaskRunner>();
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(ImputationState, RefusalsBeforeAnyRunChangeOnlyTheMessage) {
    struct Case {
        const char* what;
        std::vector<QString> targets;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no target", {}, "Select at least one variable to impute."},
        // Heavy has 6 of 10 cells missing: strictly more than half, so it is left out.
        {"only a target over half missing", {QStringLiteral("Heavy")},
         "Chosen targets have >50% missing; imputation excludes those. Pick others."},
        {"a stale name only", {QStringLiteral("Gone")}, "Select at least one variable to impute."},
    };
    for (const auto& c : cases) {
        state->impTargets.set(QSet<QString>(c.targets.begin(), c.targets.end()));
        state->runImputation();
        EXPECT_EQ(state->impMessage(), QString::fromUtf8(c.message)) << c.what;
        EXPECT_FALSE(state->isComputing()) << c.what;
        EXPECT_TRUE(runner->jobs.empty()) << c.what;
    }

    // Five of ten missing is not more than half: the target is kept.
    auto five = datasetOf({{"Half", {"1", "2", "3", "4", "5", "", "", "", "", ""}},
                           {"Aux", {"1.5", "2.5", "3.5", "4.5", "5.5", "6.5", "7.5", "8.5", "9.5", "1.5"}}});
    state->adoptDataset(five, QStringLiteral("Imported"), StudioScreen::overview, false);
    choose({QStringLiteral("Half")});
    state->runImputation();
    EXPECT_TRUE(state->isComputing());
    runner->finishAll();

    state->adoptDataset(datasetOf({{"Name", {"a", "b"}}}), QStringLiteral("Imported"), StudioScreen::overview, false);
    state->runImputation();
    EXPECT_EQ(state->impMessage(), QStringLiteral("No numeric variables."));
}

TEST_F(ImputationState, NothingMissingInTheModelClearsTheEarlierResult) {
    state->impResult.set(std::make_shared<const MultipleImputationResult>());
    state->impTargets.set({QStringLiteral("Aux")});
    state->impPredictors.set({QStringLiteral("Aux")});
    state->runImputation();
    EXPECT_EQ(state->impMessage(), QStringLiteral("No missing values in the selected variables."));
    EXPECT_EQ(state->impResult(), nullptr);
    EXPECT_FALSE(state->isComputing());
}

TEST_F(ImputationState, ChainedEquationRunMovesFromNotRunThroughRunningToFinished) {
    // Not run.
    EXPECT_EQ(state->impResult(), nullptr);
    EXPECT_FALSE(state->isComputing());

    choose({QStringLiteral("B"), QStringLiteral("Heavy"), QStringLiteral("A")});
    state->impAnalysis.set(QStringLiteral("mean"));
    state->impTarget.set(QStringLiteral("A"));
    state->runImputation();
    // Running: cancellable, labelled, nothing written yet.
    EXPECT_TRUE(state->isComputing());
    EXPECT_TRUE(state->computingCancellable());
    EXPECT_EQ(state->computingLabel(), kMiceLabel);
    EXPECT_TRUE(state->isScreenRunning(StudioState::imputationRunScreen));
    EXPECT_EQ(state->impResult(), nullptr);
    const QStringList logBefore = state->transformationLog();

    // A second press while it runs is refused: no second job, nothing changes.
    state->impMessage.set(std::nullopt);
    state->runImputation();
    EXPECT_EQ(runner->jobs.size(), 1u);
    EXPECT_EQ(state->impMessage(), std::nullopt);

    runner->finishAll();
    // Finished.
    EXPECT_FALSE(state->isComputing());
    EXPECT_FALSE(state->computingCancellable());
    EXPECT_EQ(state->computingLabel(), kMiceLabel);  // kept after the run
    ASSERT_NE(state->impResult(), nullptr);
    const auto& result = *state->impResult();
    EXPECT_EQ(result.m, 5);
    EXPECT_EQ(result.iterations, 10);
    EXPECT_EQ(result.seed, 11400714819323198485ULL);
    EXPECT_EQ(result.variableNames, (std::vector<std::string>{"A", "B", "Aux"}));  // Heavy excluded
    EXPECT_EQ(state->impMessage(),
              QStringLiteral("Generated 5 imputations for A, B. Excluded >50% missing: Heavy. Run a pooled analysis "
                             "below; do not average the imputations for inference."));
    QStringList expectedLog = logBefore;
    expectedLog.append(QStringLiteral("Generated 5 MICE imputations for 2 variable(s)."));
    EXPECT_EQ(state->transformationLog(), expectedLog);
    // The pooled analysis ran at the end of the run; A's observed cells are kept in every copy.
    ASSERT_TRUE(state->impPooled().has_value());
    EXPECT_EQ(state->impPooled()->m, 5);
    for (const auto& completed : result.imputedDatasets) {
        EXPECT_EQ(completed[0][0], 1.0);
        EXPECT_EQ(completed[9][0], 10.0);
        EXPECT_TRUE(std::isfinite(completed[2][0]));
    }
    // The data set itself is untouched.
    EXPECT_EQ(headers(), (QStringList{"A", "B", "Heavy", "Aux"}));

    // The fixed seed makes a second run give the same completed copies.
    const auto first = state->impResult();
    state->runImputation();
    runner->finishAll();
    ASSERT_NE(state->impResult(), nullptr);
    EXPECT_NE(state->impResult(), first);
    EXPECT_EQ(state->impResult()->imputedDatasets, first->imputedDatasets);
}

TEST_F(ImputationState, CancelKeepsThePreviousResultAndWritesNothingLater) {
    choose({QStringLiteral("A")});
    state->runImputation();
    runner->finishAll();
    const auto previous = state->impResult();
    ASSERT_NE(previous, nullptr);
    const QStringList log = state->transformationLog();

    state->impM.set(7);
    state->runImputation();
    ASSERT_TRUE(state->computingCancellable());
    state->cancelComputing();
    EXPECT_EQ(state->impMessage(), QStringLiteral("Imputation canceled. Nothing was changed."));
    EXPECT_FALSE(state->isComputing());
    EXPECT_FALSE(state->computingCancellable());
    runner->finishAll();  // the work ends late; its result is dropped
    EXPECT_EQ(state->impResult(), previous);
    EXPECT_EQ(state->transformationLog(), log);
    EXPECT_EQ(state->impMessage(), QStringLiteral("Imputation canceled. Nothing was changed."));

    // Cancelling a fit that cannot be cancelled changes nothing.
    zentra::BackgroundRun fit;
    fit.kind = RunKind::fit;
    fit.label = QStringLiteral("Fitting multilevel model…");
    fit.screen = QStringLiteral("multilevel");
    state->startBackgroundRun(std::move(fit), [](zentra::RunControl&) -> zentra::RunWriteBack { return nullptr; });
    state->impMessage.set(std::nullopt);
    state->cancelComputing();
    EXPECT_TRUE(state->isComputing());
    EXPECT_EQ(state->impMessage(), std::nullopt);
    runner->finishAll();
}

TEST_F(ImputationState, EngineFailureSaysSoAndKeepsTheEarlierResult) {
    choose({QStringLiteral("A")});
    state->runImputation();
    runner->finishAll();
    const auto previous = state->impResult();
    state->impM.set(0);  // the engine gives nothing for m < 1
    state->runImputation();
    runner->finishAll();
    EXPECT_EQ(state->impResult(), previous);
    EXPECT_TRUE(state->impMessage()->startsWith(QStringLiteral("MICE could not run. Common causes: ")));
    EXPECT_FALSE(state->isComputing());
}

TEST_F(ImputationState, AdoptionDuringARunDropsItsResultAndLogLine) {
    choose({QStringLiteral("A")});
    state->runImputation();
    ASSERT_TRUE(state->isComputing());
    state->adoptDataset(imputationStudy(), QStringLiteral("Imported again"), StudioScreen::overview, false);
    EXPECT_FALSE(state->isComputing());
    const QStringList log = state->transformationLog();
    runner->finishAll();
    EXPECT_EQ(state->impResult(), nullptr);
    EXPECT_EQ(state->transformationLog(), log);
    EXPECT_FALSE(state->transformationLog().join(u'\n').contains(QStringLiteral("MICE")));
}

TEST_F(ImputationState, MedianSingleImputationAddsUndoableColumns) {
    state->impResult.set(std::make_shared<const MultipleImputationResult>());
    choose({QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("median"));
    state->runImputation();
    EXPECT_FALSE(state->isComputing());  // at once, not in the background
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_EQ(headers(), (QStringList{"A", "B", "Heavy", "Aux", "A (imp)", "B (imp)"}));
    // Observed cells as they were; the missing ones take the observed median (6 and 9).
    EXPECT_EQ(columnTexts(QStringLiteral("A (imp)")), (QStringList{"1", "2", "6", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(columnTexts(QStringLiteral("B (imp)")), (QStringList{"2", "4", "9", "6", "9", "8", "10", "12", "14", "16"}));
    EXPECT_EQ(state->dataChangeUndoLabel(), QStringLiteral("single imputation"));
    EXPECT_EQ(state->transformationLog().back(),
              QStringLiteral("Single-imputed 2 variable(s) using median: A (imp), B (imp)."));
    EXPECT_EQ(state->impMessage(), QStringLiteral("Added 2 single-imputed variable(s) (median). Single imputation "
                                                  "understates standard error; use MICE + a pooled analysis for inference."));
    EXPECT_EQ(state->impResult(), nullptr);
    EXPECT_EQ(state->dataset().variables.back().warnings.back(), "Single imputation from B using median.");

    // A second imputation of A gets a numbered name.
    choose({QStringLiteral("A")}, QStringLiteral("mean"));
    state->runImputation();
    EXPECT_EQ(headers().back(), QStringLiteral("A (imp) 2"));

    // Undo takes back exactly the last change.
    EXPECT_EQ(state->undoLastDataChange().outcome, DataOpOutcome::reverted);
    EXPECT_EQ(headers(), (QStringList{"A", "B", "Heavy", "Aux", "A (imp)", "B (imp)"}));
}

TEST_F(ImputationState, PooledAnalysisFollowsTheChosenAnalysis) {
    choose({QStringLiteral("A"), QStringLiteral("B")});
    state->runImputation();
    runner->finishAll();
    ASSERT_NE(state->impResult(), nullptr);

    state->impAnalysis.set(QStringLiteral("mean"));
    state->impTarget.set(QStringLiteral("Heavy"));  // not in the model
    state->runPooledAnalysis();
    runner->finishAll();
    EXPECT_FALSE(state->impPooled().has_value());
    EXPECT_FALSE(state->impPooledCorr().has_value());
    EXPECT_TRUE(state->impPooledCoefs().empty());

    state->impAnalysis.set(QStringLiteral("correlation"));
    state->impCorrX.set(QStringLiteral("A"));
    state->impCorrY.set(QStringLiteral("B"));
    state->runPooledAnalysis();
    runner->finishAll();
    ASSERT_TRUE(state->impPooledCorr().has_value());
    EXPECT_EQ(state->impPooledCorr()->m, 5);

    state->impAnalysis.set(QStringLiteral("anything else"));  // runs the regression
    state->impRegOutcome.set(QStringLiteral("B"));
    state->impRegPredictors.set({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Gone")});
    state->runPooledAnalysis();
    runner->finishAll();
    ASSERT_EQ(state->impPooledCoefs().size(), 2u);
    EXPECT_EQ(state->impPooledCoefs()[0].name, "Intercept");
    EXPECT_EQ(state->impPooledCoefs()[1].name, "A");
    EXPECT_FALSE(state->impPooledCorr().has_value());

    // A choice changed while the run works is honoured when it lands.
    state->impAnalysis.set(QStringLiteral("mean"));
    state->impTarget.set(QStringLiteral("A"));
    state->runImputation();
    state->impAnalysis.set(QStringLiteral("correlation"));
    runner->finishAll();
    EXPECT_TRUE(state->impPooledCorr().has_value());
    EXPECT_FALSE(state->impPooled().has_value());
}

TEST_F(ImputationState, ExploratoryCopiesNeedARunOnTheseRows) {
    state->addExploratoryCompletedColumns();
    EXPECT_EQ(state->impMessage(), QStringLiteral("Run MICE first."));
    EXPECT_EQ(headers().size(), 4);

    choose({QStringLiteral("A"), QStringLiteral("B")});
    state->runImputation();
    runner->finishAll();
    const auto result = state->impResult();
    ASSERT_NE(result, nullptr);
    state->addExploratoryCompletedColumns();
    runner->finishAll();
    EXPECT_EQ(headers(), (QStringList{"A", "B", "Heavy", "Aux", "A (imp, exploratory)", "B (imp, exploratory)"}));
    EXPECT_EQ(state->impMessage(), QStringLiteral("Added 2 exploratory completed column(s). These understate SE; use "
                                                  "the pooled analysis for inference."));
    EXPECT_EQ(state->transformationLog().back(),
              QStringLiteral("Added 2 exploratory completed column(s) (cell-mean of 5 imputations)."));
    EXPECT_EQ(state->dataset().variables.back().warnings.back(),
              "Exploratory completed copy (cell-mean of 5 imputations) of B. Understates standard error; do not use "
              "for inference.");
    // The missing cell of A is the mean of its five imputed values; observed cells are kept.
    double sum = 0;
    for (const auto& completed : result->imputedDatasets) sum += completed[2][0];
    const auto filled = state->dataset().numericValues("A (imp, exploratory)");
    ASSERT_TRUE(filled[2].has_value());
    EXPECT_NEAR(*filled[2], sum / 5, 1e-4);  // cell text keeps six significant digits
    EXPECT_EQ(filled[0], 1.0);

    // One more row: the copies would no longer line up with the cases.
    state->createBlankDataset(QStringLiteral("Grid"), 3, 2);
    state->impResult.set(result);  // as if a run had been kept across
    state->addExploratoryCompletedColumns();
    EXPECT_EQ(state->impMessage(), QStringLiteral("Run MICE first."));
}

TEST_F(ImputationState, ExploratoryCopiesRefuseAfterRowsChange) {
    state->adoptDataset(imputationStudy(), QStringLiteral("Imported"), StudioScreen::overview, true);
    choose({QStringLiteral("A")});
    state->runImputation();
    runner->finishAll();
    ASSERT_NE(state->impResult(), nullptr);
    state->addDatasetRow();
    state->addExploratoryCompletedColumns();
    EXPECT_EQ(state->impMessage(), QStringLiteral("Run MICE first."));
    EXPECT_EQ(headers().size(), 4);
}

// The card's two buttons over a kept result work in the background like the run itself: the
// values are the engine's (as when they were computed on the GUI thread), a result that lands
// after the data set was replaced is dropped, and one run of the card goes at a time.
TEST_F(ImputationState, PooledAnalysisRunsInTheBackgroundWithTheEnginesValues) {
    choose({QStringLiteral("A"), QStringLiteral("B")});
    state->runImputation();
    runner->finishAll();
    const auto result = state->impResult();
    ASSERT_NE(result, nullptr);

    state->impAnalysis.set(QStringLiteral("regression"));
    state->impRegOutcome.set(QStringLiteral("B"));
    state->impRegPredictors.set({QStringLiteral("A")});
    state->runPooledAnalysis();
    // Cleared at once, filled when the run lands; a second press meanwhile is refused, and so
    // is a new imputation (it would replace the result being pooled).
    EXPECT_TRUE(state->impPooledCoefs().empty());
    EXPECT_TRUE(state->isComputing());
    EXPECT_FALSE(state->computingCancellable());  // only the chained equations can be cancelled
    state->runPooledAnalysis();
    state->runImputation();
    EXPECT_EQ(runner->jobs.size(), 1u);
    runner->finishAll();
    EXPECT_FALSE(state->isComputing());
    EXPECT_EQ(state->impPooledCoefs(),
              zentra::MICEAnalysis::pooledRegression(result->imputedDatasets, result->variableNames, "B", {"A"}));
    EXPECT_EQ(state->impPooledCoefs().size(), 2u);

    // The analysis changed while the pooling ran: what lands is the analysis chosen now.
    state->runPooledAnalysis();
    state->impAnalysis.set(QStringLiteral("correlation"));
    state->impCorrX.set(QStringLiteral("A"));
    state->impCorrY.set(QStringLiteral("Aux"));
    runner->finishAll();
    EXPECT_TRUE(state->impPooledCoefs().empty());
    EXPECT_EQ(state->impPooledCorr(), zentra::MICEAnalysis::pooledCorrelation(result->imputedDatasets,
                                                                             result->variableNames, "A", "Aux", 0.95));
    EXPECT_TRUE(state->impPooledCorr().has_value());

    // A new data set while it runs: nothing lands.
    state->runPooledAnalysis();
    state->adoptDataset(imputationStudy(), QStringLiteral("Imported again"), StudioScreen::overview, false);
    runner->finishAll();
    EXPECT_EQ(state->impResult(), nullptr);
    EXPECT_FALSE(state->impPooledCorr().has_value());
    EXPECT_FALSE(state->isComputing());
}

TEST_F(ImputationState, ExploratoryColumnsAreMadeInTheBackgroundAndSwappedIn) {
    state->adoptDataset(imputationStudy(), QStringLiteral("Imported"), StudioScreen::overview, true);  // editable
    choose({QStringLiteral("A"), QStringLiteral("B")});
    state->runImputation();
    runner->finishAll();
    const auto result = state->impResult();
    ASSERT_NE(result, nullptr);
    // The texts the button wrote when it worked on the GUI thread: the derived-cell texts of the
    // cell means of the five copies.
    const auto expectedTexts = [&](std::size_t column) {
        std::vector<std::optional<double>> means;
        for (std::size_t row = 0; row < 10; ++row) {
            double sum = 0;
            for (const auto& completed : result->imputedDatasets) sum += completed[row][column];
            means.emplace_back(sum / 5);
        }
        QStringList texts;
        for (const auto& text : zentra::DerivedValueFormatter::cellTexts(means)) texts.append(QString::fromStdString(text));
        return texts;
    };
    const QStringList log = state->transformationLog();

    state->addExploratoryCompletedColumns();
    // Nothing changes until the run lands.
    EXPECT_TRUE(state->isComputing());
    EXPECT_EQ(headers().size(), 4);
    EXPECT_EQ(state->transformationLog(), log);
    state->addExploratoryCompletedColumns();  // refused while it runs
    EXPECT_EQ(runner->jobs.size(), 1u);
    runner->finishAll();
    EXPECT_EQ(headers(), (QStringList{"A", "B", "Heavy", "Aux", "A (imp, exploratory)", "B (imp, exploratory)"}));
    EXPECT_EQ(columnTexts(QStringLiteral("A (imp, exploratory)")), expectedTexts(0));
    EXPECT_EQ(columnTexts(QStringLiteral("B (imp, exploratory)")), expectedTexts(1));
    EXPECT_EQ(state->dataset().variables.size(), 6u);
    EXPECT_EQ(state->dataset().variables[4].name, "A (imp, exploratory)");
    EXPECT_EQ(state->dataset().variables[4].assignedType, state->dataset().variables[0].assignedType);
    EXPECT_EQ(state->transformationLog().size(), log.size() + 1);

    // A cell edited while the columns are made is kept, and the columns are still added, with
    // names free in the data set as it is then.
    state->addExploratoryCompletedColumns();
    state->updateDatasetCell(0, 3, QStringLiteral("8.5"));
    runner->finishAll();
    EXPECT_EQ(headers().mid(6), (QStringList{"A (imp, exploratory) 2", "B (imp, exploratory) 2"}));
    EXPECT_EQ(state->dataset().cell(0, 3), "8.5");
    EXPECT_EQ(columnTexts(QStringLiteral("B (imp, exploratory) 2")), expectedTexts(1));
    EXPECT_EQ(state->dataset().variables.size(), 8u);

    // A row added meanwhile: the copies no longer line up with the cases.
    state->addExploratoryCompletedColumns();
    state->addDatasetRow();
    runner->finishAll();
    EXPECT_EQ(state->impMessage(), QStringLiteral("Run MICE first."));
    EXPECT_EQ(headers().size(), 8);

    // A new data set meanwhile: the run is dropped with its log line.
    state->adoptDataset(imputationStudy(), QStringLiteral("Imported"), StudioScreen::overview, false);
    choose({QStringLiteral("A")});
    state->runImputation();
    runner->finishAll();
    const QStringList before = state->transformationLog();
    state->addExploratoryCompletedColumns();
    state->adoptDataset(imputationStudy(), QStringLiteral("Imported again"), StudioScreen::overview, false);
    const QStringList adopted = state->transformationLog();
    runner->finishAll();
    EXPECT_EQ(headers().size(), 4);
    EXPECT_EQ(state->transformationLog(), adopted);
    EXPECT_FALSE(state->isComputing());
}

TEST_F(ImputationState, AReplacedResultIsReleasedOnAWorker) {
    choose({QStringLiteral("A")});
    state->runImputation();
    runner->finishAll();
    std::weak_ptr<const MultipleImputationResult> first = state->impResult();
    ASSERT_FALSE(first.expired());
    state->runImputation();
    ASSERT_TRUE(runner->finishNext());  // the run and its write-back
    EXPECT_NE(state->impResult(), first.lock());
    // The older result is handed to a job of its own rather than freed in the write-back.
    EXPECT_FALSE(first.expired());
    runner->finishAll();
    EXPECT_TRUE(first.expired());
}

TEST_F(ImputationState, SeedFillsOnlyEmptyChoices) {
    state->impSeed();
    // A, B and Heavy have missing values; Aux has none.
    EXPECT_EQ(state->impTargets(), (QSet<QString>{"A", "B", "Heavy"}));
    EXPECT_EQ(state->impPredictors(), (QSet<QString>{"A", "B", "Heavy", "Aux"}));
    EXPECT_EQ(state->impTarget(), QStringLiteral("A"));
    EXPECT_EQ(state->impRegOutcome(), QStringLiteral("Aux"));
    EXPECT_EQ(state->impRegPredictors(), QSet<QString>{"A"});
    EXPECT_EQ(state->impCorrX(), QStringLiteral("A"));
    EXPECT_EQ(state->impCorrY(), QStringLiteral("B"));

    // Without missing values: the first numeric variable is the only target.
    state->adoptDataset(datasetOf({{"P", {"1.5", "2.5", "3.5"}}, {"Q", {"4.5", "5.5", "7.5"}}, {"R", {"1.1", "0.5", "2.5"}}}),
                        QStringLiteral("Imported"), StudioScreen::overview, false);
    state->impSeed();
    EXPECT_EQ(state->impTargets(), QSet<QString>{"P"});
    EXPECT_EQ(state->impPredictors(), (QSet<QString>{"P", "Q", "R"}));
    EXPECT_EQ(state->impRegOutcome(), QStringLiteral("R"));
    EXPECT_EQ(state->impRegPredictors(), QSet<QString>{"P"});

    // Choices already made stay.
    state->impCorrX.set(QStringLiteral("Q"));
    state->impCorrY.set(QStringLiteral("Q"));
    state->impSeed();
    EXPECT_EQ(state->impCorrY(), QStringLiteral("Q"));
}

}  // namespace
