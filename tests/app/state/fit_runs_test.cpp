// Long fits per screen: one run per screen at a time, runs of different screens side by side,
// the busy state counting them, and closing the window ending them all.

#include "app/state/studio_state.h"

#include "app/state/fit_labels.h"

#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

using zentra::BackgroundRun;
using zentra::RunControl;
using zentra::RunKind;
using zentra::RunWriteBack;
using zentra::StudioScreen;
using zentra::StudioState;
using zentra::testing::datasetOf;
using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

namespace {

struct FitRuns : ::testing::Test {
    FitRuns() {
        fakes.tasks = runner;
        state = std::make_unique<StudioState>(fakes.services());
        adopt("Study");
    }
    void adopt(const std::string& name) {
        state->adoptDataset(datasetOf({{"Q1", {"1", "2", "3"}}}, name), QStringLiteral("Imported"),
                            StudioScreen::overview, false);
    }
    // A fit of `screen` whose write-back appends its tag to `landed` and a line to the log.
    std::uint64_t startFit(const QString& screen, const QString& label, const QString& tag, bool cancellable = false) {
        BackgroundRun run;
        run.kind = RunKind::fit;
        run.label = label;
        run.screen = screen;
        run.cancellable = cancellable;
        return state->startBackgroundRun(std::move(run), [this, tag](RunControl&) -> RunWriteBack {
            return [this, tag] {
                landed.append(tag);
                state->transformationLog.edit([&](QStringList& log) { log.append(tag); });
            };
        });
    }

    std::shared_ptr<QueuedTaskRunner> runner = std::make_shared<QueuedTaskRunner>();
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
    QStringList landed;
};

TEST_F(FitRuns, OneRunPerScreenAndTheBusyStateCountsThem) {
    const auto sem = startFit(QStringLiteral("sem"), QStringLiteral("Fitting the model…"), QStringLiteral("sem 1"));
    ASSERT_NE(sem, 0u);
    // The same screen again while it runs: refused, nothing queued, label unchanged.
    EXPECT_EQ(startFit(QStringLiteral("sem"), QStringLiteral("Other…"), QStringLiteral("sem 2")), 0u);
    EXPECT_EQ(runner->jobs.size(), 1u);
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Fitting the model…"));
    // Another screen runs beside it, and so do fits of two screens of the same kind.
    const auto lc = startFit(QStringLiteral("latent"), QStringLiteral("Fitting latent profiles…"), QStringLiteral("lc"));
    ASSERT_NE(lc, 0u);
    EXPECT_EQ(state->activeRunCount(), 2);
    EXPECT_TRUE(state->isRunActive(sem));
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Fitting latent profiles…"));

    ASSERT_TRUE(runner->finishNext());
    EXPECT_EQ(state->activeRunCount(), 1);
    EXPECT_TRUE(state->isComputing());  // the first to end does not end the busy state
    ASSERT_TRUE(runner->finishNext());
    EXPECT_EQ(state->activeRunCount(), 0);
    EXPECT_FALSE(state->isComputing());
    EXPECT_EQ(landed, (QStringList{"sem 1", "lc"}));

    // Once it ended, the screen runs again.
    EXPECT_NE(startFit(QStringLiteral("sem"), QStringLiteral("Fitting the model…"), QStringLiteral("sem 3")), 0u);
    runner->finishAll();
    EXPECT_EQ(landed.back(), QStringLiteral("sem 3"));
}

TEST_F(FitRuns, ARunReplacedAfterCancelNeverWritesBack) {
    // Cancelled, then started again: the older work finishes last but only the newer lands.
    startFit(QStringLiteral("imputation"), QStringLiteral("Running multiple imputation…"), QStringLiteral("old"), true);
    state->cancelComputing();
    startFit(QStringLiteral("imputation"), QStringLiteral("Running multiple imputation…"), QStringLiteral("new"), true);
    ASSERT_EQ(runner->jobs.size(), 2u);
    auto older = std::move(runner->jobs.front());
    runner->jobs.pop_front();
    runner->finishAll();
    older.work();
    older.completion();
    EXPECT_EQ(landed, QStringList{"new"});
    EXPECT_EQ(state->transformationLog().filter(QStringLiteral("old")), QStringList{});
    EXPECT_FALSE(state->isComputing());
}

TEST_F(FitRuns, AdoptionDropsEveryFitOfTheOldDataAndItsLogLine) {
    startFit(QStringLiteral("sem"), QStringLiteral("Fitting the model…"), QStringLiteral("sem"));
    startFit(QStringLiteral("multilevel"), QStringLiteral("Fitting multilevel model…"), QStringLiteral("ml"));
    adopt("Other");
    EXPECT_FALSE(state->isComputing());
    EXPECT_EQ(state->activeRunCount(), 0);
    // The screen is free again at once on the new data.
    startFit(QStringLiteral("sem"), QStringLiteral("Fitting the model…"), QStringLiteral("sem on new data"));
    runner->finishAll();
    EXPECT_EQ(landed, QStringList{"sem on new data"});
    EXPECT_EQ(state->transformationLog().filter(QStringLiteral("ml")), QStringList{});
}

TEST_F(FitRuns, ClosingTheWindowStopsEveryRun) {
    std::vector<std::shared_ptr<bool>> sawCancel;
    for (const char* screen : {"sem", "latent"}) {
        auto flag = std::make_shared<bool>(false);
        sawCancel.push_back(flag);
        BackgroundRun run;
        run.kind = RunKind::fit;
        run.screen = QString::fromLatin1(screen);
        run.cancelled = [this] { landed.append(QStringLiteral("notice")); };
        state->startBackgroundRun(std::move(run), [flag](RunControl& control) -> RunWriteBack {
            *flag = control.isCancelled();
            return nullptr;
        });
    }
    state->cancelAllRuns();
    EXPECT_FALSE(state->isComputing());
    EXPECT_TRUE(landed.isEmpty());  // no "nothing changed" notices while closing
    // The pool gets to the work late, after the window is gone: it is skipped and its
    // completion writes nothing.
    for (auto& job : runner->jobs) job.work();
    state.reset();
    for (auto& job : runner->jobs) job.completion();
    runner->jobs.clear();
    EXPECT_FALSE(*sawCancel[0]);
    EXPECT_FALSE(*sawCancel[1]);
}

TEST_F(FitRuns, RunsWithoutAScreenStillReplaceTheirKind) {
    bool first = false;
    bool second = false;
    for (bool* flag : {&first, &second}) {
        BackgroundRun run;
        run.kind = RunKind::summary;
        state->startBackgroundRun(std::move(run), [flag](RunControl&) -> RunWriteBack {
            return [flag] { *flag = true; };
        });
    }
    // A screen's fit is not replaced by a summary, nor the summary by it.
    startFit(QStringLiteral("sem"), QStringLiteral("Fitting the model…"), QStringLiteral("sem"));
    EXPECT_EQ(state->activeRunCount(), 2);
    runner->finishAll();
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(landed, QStringList{"sem"});
}

TEST(FitLabels, EndInOneEllipsisCharacterAndUseEnDashes) {
    using namespace zentra::FitLabel;
    const std::vector<QString> labels = {imputation(),         sem(),          invariance(),
                                         latentProfile(),      latentClass(),  factorMixture(),
                                         classSweep(),         mediation(),    moderation(),
                                         multilevelGaussian(), multilevelBinomial(), multilevelPoisson(),
                                         multilevelOrdinal(),  kaplanMeier(),  cox()};
    for (const auto& label : labels) {
        EXPECT_TRUE(label.endsWith(QChar(0x2026))) << label.toStdString();
        EXPECT_FALSE(label.contains(QStringLiteral("..."))) << label.toStdString();
    }
    EXPECT_EQ(classSweep(), QStringLiteral("Comparing 2") + QChar(0x2013) + QStringLiteral("6 classes") + QChar(0x2026));
    EXPECT_EQ(kaplanMeier(), QStringLiteral("Estimating Kaplan") + QChar(0x2013) + QStringLiteral("Meier") + QChar(0x2026));
    EXPECT_EQ(invariance(), QStringLiteral("Fitting configural, metric, and scalar models") + QChar(0x2026));
}

}  // namespace
