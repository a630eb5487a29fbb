// Imports, project opens and other long runs go through one background runner: the window stays
// busy while any run is active, a cancelled or replaced run changes nothing, and a result that
// arrives after the window moved to other data is dropped.

#include "app/state/studio_state.h"
#include "core/import/import_test_hooks.h"

#include "project_test_support.h"
#include "state_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

#include <unistd.h>

using namespace zentra;
using zentra::testing::datasetOf;
using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

namespace {

struct BackgroundRuns : ::testing::Test {
    BackgroundRuns() {
        fakes.tasks = runner;
        state = std::make_unique<StudioState>(fakes.services());
    }

    QString path(const QString& name) const { return fakes.dir.filePath(name); }
    QString writeCsv(const QString& name, const QByteArray& text) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path(name);
    }
    void adoptStudy() {
        state->adoptDataset(datasetOf({{"Q1", {"1", "2", "3"}}, {"Q2", {"4", "5", "6"}}}, "Study"),
                            QStringLiteral("Imported Study"), StudioScreen::overview, false);
    }
    // A run of the given kind whose write-back records that it landed.
    std::uint64_t startRecordingRun(RunKind kind, const QString& label, bool* landed, bool cancellable = false) {
        BackgroundRun run;
        run.kind = kind;
        run.label = label;
        run.cancellable = cancellable;
        return state->startBackgroundRun(std::move(run), [landed](RunControl&) -> RunWriteBack {
            return [landed] { *landed = true; };
        });
    }

    std::shared_ptr<QueuedTaskRunner> runner = std::make_shared<QueuedTaskRunner>();
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(BackgroundRuns, ImportRunsInTheBackgroundAndLandsOnTheGuiThread) {
    adoptStudy();
    const QString csv = writeCsv(QStringLiteral("Survey.csv"), "A,B\n1,2\n3,4\n");
    int busySignals = 0;
    QObject::connect(state.get(), &StudioState::busyChanged, [&] { ++busySignals; });

    state->importData(csv);
    EXPECT_TRUE(state->isComputing());
    EXPECT_TRUE(state->isRunning(RunKind::loadData));
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Importing Survey.csv…"));
    EXPECT_TRUE(state->computingCancellable());
    EXPECT_EQ(state->dataset().name, "Study");  // nothing changes before the run ends
    ASSERT_EQ(runner->jobs.size(), 1u);

    runner->finishAll();
    EXPECT_FALSE(state->isComputing());
    EXPECT_FALSE(state->computingCancellable());
    EXPECT_EQ(state->dataset().name, "Survey.csv");
    EXPECT_EQ(state->transformationLog(), QStringList{QStringLiteral("Imported Survey.csv with 2 row(s) and 2 variable(s).")});
    EXPECT_EQ(state->selection(), StudioScreen::instrumentMap);
    EXPECT_EQ(busySignals, 2);

    // A file that cannot be read says so when the run ends and keeps the data.
    state->importData(path(QStringLiteral("missing.csv")));
    runner->finishAll();
    ASSERT_TRUE(state->importError().has_value());
    EXPECT_TRUE(state->importError()->startsWith(QStringLiteral("Could not import missing.csv: ")));
    EXPECT_EQ(state->dataset().name, "Survey.csv");
    EXPECT_FALSE(state->isComputing());
}

// A file another program cuts short while it is imported (mapped, its pages past the new end
// gone) ends in the importer's sentence, and the data set open before stays.
TEST_F(BackgroundRuns, AFileCutWhileItIsImportedKeepsTheData) {
    adoptStudy();
    const ImportedDataset before = state->dataset();
    QByteArray text = "A,B\n";
    while (text.size() < 300'000) text += "1,2\n";
    const QString csv = writeCsv(QStringLiteral("Rewritten.csv"), text);
    setImportFileOpenedHook([](const std::filesystem::path& opened) { ASSERT_EQ(::truncate(opened.c_str(), 100), 0); });
    state->importData(csv);
    runner->finishAll();
    setImportFileOpenedHook({});
    EXPECT_EQ(state->importError(), QStringLiteral("Could not import Rewritten.csv: The file changed while it was being "
                                                   "read. Import it again once the program writing it has finished."));
    EXPECT_EQ(state->dataset(), before);
    EXPECT_FALSE(state->isComputing());
}

TEST_F(BackgroundRuns, CancelledImportLeavesThePreviousDataUntouched) {
    adoptStudy();
    state->reverseCodedItemNames.set({QStringLiteral("Q2")});
    const ImportedDataset before = state->dataset();
    const QStringList logBefore = state->transformationLog();
    const bool unsavedBefore = state->hasUnsavedWork();

    state->importData(writeCsv(QStringLiteral("Other.csv"), "X\n1\n2\n"));
    ASSERT_TRUE(state->computingCancellable());
    state->cancelComputing();
    EXPECT_FALSE(state->isComputing());
    EXPECT_EQ(state->saveStatusMessage(), QStringLiteral("Import of Other.csv cancelled. Nothing was changed."));

    // The work still finishes on the pool; its result is dropped.
    runner->finishAll();
    EXPECT_EQ(state->dataset(), before);
    EXPECT_EQ(state->transformationLog(), logBefore);
    EXPECT_EQ(state->reverseCodedItemNames(), QSet<QString>{QStringLiteral("Q2")});
    EXPECT_EQ(state->hasUnsavedWork(), unsavedBefore);
    EXPECT_EQ(state->saveStatusMessage(), QStringLiteral("Import of Other.csv cancelled. Nothing was changed."));
}

TEST_F(BackgroundRuns, StaleAndReplacedResultsAreDropped) {
    adoptStudy();
    // A later import replaces an earlier one still running: only the later one lands.
    state->importData(writeCsv(QStringLiteral("First.csv"), "A\n1\n"));
    state->importData(writeCsv(QStringLiteral("Second.csv"), "B\n2\n"));
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Importing Second.csv…"));
    ASSERT_TRUE(runner->finishNext());
    EXPECT_EQ(state->dataset().name, "Study");
    EXPECT_TRUE(state->isComputing());
    ASSERT_TRUE(runner->finishNext());
    EXPECT_EQ(state->dataset().name, "Second.csv");
    EXPECT_FALSE(state->isComputing());

    // A summary of the old data does not land once other data is adopted meanwhile, and the
    // window is not left busy waiting for it.
    bool landed = false;
    startRecordingRun(RunKind::summary, QStringLiteral("Summarising…"), &landed);
    EXPECT_TRUE(state->isComputing());
    state->createBlankDataset(QStringLiteral("Grid"), 3, 2);
    EXPECT_FALSE(state->isComputing());
    runner->finishAll();
    EXPECT_FALSE(landed);
    EXPECT_EQ(state->dataset().name, "Grid");

    // An import that finishes after a blank grid was made does not replace the grid.
    state->importData(writeCsv(QStringLiteral("Third.csv"), "C\n3\n"));
    state->createBlankDataset(QStringLiteral("Grid 2"), 3, 2);
    runner->finishAll();
    EXPECT_EQ(state->dataset().name, "Grid 2");
    EXPECT_FALSE(state->isComputing());

    // Editing a cell is not a new data set: a summary started before it still lands.
    landed = false;
    startRecordingRun(RunKind::summary, QStringLiteral("Summarising…"), &landed);
    state->updateDatasetCell(0, 0, QStringLiteral("7"));
    runner->finishAll();
    EXPECT_TRUE(landed);
}

TEST_F(BackgroundRuns, BusyWhileAnyRunIsActive) {
    adoptStudy();
    bool fitLanded = false;
    bool summaryLanded = false;
    const auto fit = startRecordingRun(RunKind::fit, QStringLiteral("Fitting multilevel model…"), &fitLanded);
    const auto summary = startRecordingRun(RunKind::summary, QStringLiteral("Summarising…"), &summaryLanded);
    EXPECT_TRUE(state->isRunActive(fit));
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Summarising…"));  // the latest run's text
    ASSERT_TRUE(runner->finishNext());  // the fit
    EXPECT_TRUE(fitLanded);
    EXPECT_FALSE(state->isRunActive(fit));
    EXPECT_TRUE(state->isComputing());  // the summary still runs
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Summarising…"));
    ASSERT_TRUE(runner->finishNext());
    EXPECT_TRUE(summaryLanded);
    EXPECT_FALSE(state->isRunActive(summary));
    EXPECT_FALSE(state->isComputing());
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Summarising…"));  // never cleared

    // Cancel stops only runs that can be stopped, and only while the latest one can.
    bool stoppableLanded = false;
    bool fixedLanded = false;
    int notices = 0;
    BackgroundRun stoppable;
    stoppable.kind = RunKind::fit;
    stoppable.label = QStringLiteral("Running multiple imputation…");
    stoppable.cancellable = true;
    stoppable.cancelled = [&] { ++notices; };
    startRecordingRun(RunKind::summary, QStringLiteral("Summarising…"), &fixedLanded);
    state->cancelComputing();  // the latest run cannot be cancelled: nothing happens
    EXPECT_TRUE(state->isComputing());
    state->startBackgroundRun(std::move(stoppable), [&](RunControl&) -> RunWriteBack {
        return [&] { stoppableLanded = true; };
    });
    EXPECT_TRUE(state->computingCancellable());
    state->cancelComputing();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(state->isComputing());  // the summary goes on
    EXPECT_FALSE(state->computingCancellable());
    runner->finishAll();
    EXPECT_TRUE(fixedLanded);
    EXPECT_FALSE(stoppableLanded);
    EXPECT_FALSE(state->isComputing());
}

TEST_F(BackgroundRuns, WorkSeesItsCancelFlagAndFailuresEndTheRun) {
    adoptStudy();
    bool sawCancel = false;
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.cancellable = true;
    state->startBackgroundRun(std::move(run), [&](RunControl& control) -> RunWriteBack {
        sawCancel = control.isCancelled();
        return nullptr;
    });
    state->cancelComputing();
    runner->finishAll();
    EXPECT_FALSE(sawCancel);  // a run cancelled before it started is not started at all

    // Work that throws ends its run with nothing written.
    BackgroundRun failing;
    failing.kind = RunKind::fit;
    state->startBackgroundRun(std::move(failing), [](RunControl&) -> RunWriteBack { throw std::runtime_error("boom"); });
    runner->finishAll();
    EXPECT_FALSE(state->isComputing());

    // Progress is the latest run's, clamped to 0..1, and unknown until it says.
    BackgroundRun measured;
    measured.kind = RunKind::fit;
    state->startBackgroundRun(std::move(measured), [](RunControl& control) -> RunWriteBack {
        control.setProgress(1.7);
        return nullptr;
    });
    EXPECT_EQ(state->computingProgress(), std::nullopt);
    runner->jobs.front().work();
    EXPECT_EQ(state->computingProgress(), 1.0);
    runner->jobs.front().completion();
    runner->jobs.clear();
    EXPECT_EQ(state->computingProgress(), std::nullopt);
}

TEST_F(BackgroundRuns, CompletionAfterTheWindowClosedWritesNothing) {
    adoptStudy();
    state->importData(writeCsv(QStringLiteral("Late.csv"), "A\n1\n"));
    state.reset();
    runner->finishAll();  // would touch freed state without the guard (ASan)
    SUCCEED();
}

TEST_F(BackgroundRuns, ProjectOpensInTheBackground) {
    adoptStudy();
    fakes.dialogs->answers.push_back(path(QStringLiteral("Study.vtq")));
    state->saveProject(false);
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("Study.vtq"))));
    state->createBlankDataset(QStringLiteral("Grid"), 2, 2);

    state->openProject(path(QStringLiteral("Study.vtq")));
    EXPECT_TRUE(state->isComputing());
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Opening Study.vtq…"));
    EXPECT_EQ(state->dataset().name, "Grid");
    runner->finishAll();
    EXPECT_EQ(state->dataset().name, "Study");
    EXPECT_EQ(state->currentProjectURL(), path(QStringLiteral("Study.vtq")));
    EXPECT_EQ(state->saveStatusMessage(), QStringLiteral("Opened Study.vtq."));
    EXPECT_FALSE(state->isComputing());

    // Cancelled: the open project stays.
    state->createBlankDataset(QStringLiteral("Grid"), 2, 2);
    state->openProject(path(QStringLiteral("Study.vtq")));
    state->cancelComputing();
    runner->finishAll();
    EXPECT_EQ(state->dataset().name, "Grid");
    EXPECT_EQ(state->saveStatusMessage(), QStringLiteral("Opening Study.vtq was cancelled. Nothing was changed."));

    // A damaged file says so when the run ends and keeps the data.
    QFile damaged(path(QStringLiteral("Damaged.vtq")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"format\": 3, \"rows\": [");
    damaged.close();
    state->openProject(path(QStringLiteral("Damaged.vtq")));
    runner->finishAll();
    EXPECT_TRUE(state->projectError().has_value());
    EXPECT_EQ(state->dataset().name, "Grid");
    EXPECT_FALSE(state->isComputing());
}

}  // namespace
