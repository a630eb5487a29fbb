// The fit runner with real threads: work on worker threads, write-backs on the test's own thread,
// with cancels, adoptions and closing the window racing the work. Built and run under
// ThreadSanitizer by the tsan preset.

#include "app/state/studio_state.h"

#include "core/prep/multiple_imputation.h"
#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using zentra::BackgroundRun;
using zentra::ImportedDataset;
using zentra::RunControl;
using zentra::RunKind;
using zentra::RunWriteBack;
using zentra::StudioScreen;
using zentra::StudioState;
using zentra::TaskRunner;
using zentra::testing::datasetOf;
using zentra::testing::FakeServices;

namespace {

// Work on its own thread per job; completions wait in a queue until the test's thread (the GUI
// thread here) delivers them, as the event loop would.
class ThreadedTaskRunner final : public TaskRunner {
public:
    ~ThreadedTaskRunner() override {
        for (auto& thread : threads_) thread.join();
    }
    void run(std::function<void()> work, std::function<void()> completion) override {
        threads_.emplace_back([this, work = std::move(work), completion = std::move(completion)]() mutable {
            work();
            const std::lock_guard lock(mutex_);
            done_.push_back(std::move(completion));
            ready_.notify_all();
        });
    }
    // Delivers completions on the calling thread until `count` have been delivered.
    void deliver(std::size_t count) {
        for (std::size_t delivered = 0; delivered < count; ++delivered) {
            std::function<void()> completion;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !done_.empty(); });
                completion = std::move(done_.front());
                done_.pop_front();
            }
            completion();
        }
    }

private:
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> done_;
};

// 400 rows of three related columns with holes: enough work for the race to be real.
ImportedDataset threadedStudy() {
    std::vector<std::string> a, b, c;
    for (int row = 0; row < 400; ++row) {
        const double x = (row % 37) * 0.25;
        a.push_back(row % 7 == 0 ? "" : std::to_string(x));
        b.push_back(row % 5 == 0 ? "" : std::to_string(2 * x + (row % 3)));
        c.push_back(std::to_string(x - (row % 11) * 0.1));
    }
    return datasetOf({{"A", a}, {"B", b}, {"C", c}});
}

struct FitRunnerThreads : ::testing::Test {
    FitRunnerThreads() {
        fakes.tasks = runner;
        state = std::make_unique<StudioState>(fakes.services());
        state->adoptDataset(threadedStudy(), QStringLiteral("Imported"), StudioScreen::overview, false);
        state->impTargets.set({QStringLiteral("A"), QStringLiteral("B")});
        state->impPredictors.set({QStringLiteral("C")});
        state->impM.set(3);
    }
    ~FitRunnerThreads() override {
        state.reset();
    }

    std::shared_ptr<ThreadedTaskRunner> runner = std::make_shared<ThreadedTaskRunner>();
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(FitRunnerThreads, ImputationLandsCancelsAndDropsStaleResults) {
    state->runImputation();
    runner->deliver(1);
    ASSERT_NE(state->impResult(), nullptr);
    const auto first = state->impResult();
    const QStringList log = state->transformationLog();

    // Cancelled while the work runs: the earlier result stays.
    state->runImputation();
    state->cancelComputing();
    runner->deliver(1);
    EXPECT_EQ(state->impResult(), first);
    EXPECT_EQ(state->impMessage(), QStringLiteral("Imputation canceled. Nothing was changed."));

    // Other data adopted while the work runs: no stale write-back, no log line.
    state->runImputation();
    state->adoptDataset(threadedStudy(), QStringLiteral("Imported again"), StudioScreen::overview, false);
    const QStringList logAfterAdoption = state->transformationLog();
    runner->deliver(1);
    EXPECT_EQ(state->impResult(), nullptr);
    EXPECT_EQ(state->transformationLog(), logAfterAdoption);
    EXPECT_FALSE(state->isComputing());
}

// The imputation card's other buttons work on workers too: the pooled analysis, and the
// completed copies (formatted and summarised on the worker, swapped in on this thread); a
// second run replaces the result, the old one being let go on a worker.
TEST_F(FitRunnerThreads, PooledAnalysisCompletedCopiesAndAReplacedResult) {
    const auto settle = [&] {
        while (state->isComputing()) runner->deliver(1);
    };
    state->runImputation();
    settle();
    ASSERT_NE(state->impResult(), nullptr);
    state->impAnalysis.set(QStringLiteral("mean"));
    state->impTarget.set(QStringLiteral("A"));
    state->runPooledAnalysis();
    settle();
    EXPECT_TRUE(state->impPooled().has_value());

    const auto columns = state->dataset().columnCount();
    state->addExploratoryCompletedColumns();
    settle();
    EXPECT_EQ(state->dataset().columnCount(), columns + 2);
    EXPECT_TRUE(state->dataset().columnIndex("A (imp, exploratory)").has_value());

    const auto first = state->impResult();
    state->runImputation();
    settle();
    EXPECT_NE(state->impResult(), first);
}

TEST_F(FitRunnerThreads, OverlappingScreensLandOnceEach) {
    std::atomic<int> worked{0};
    int landed = 0;
    int refused = 0;
    std::size_t started = 0;
    for (int round = 0; round < 20; ++round) {
        for (const char* screen : {"sem", "latent", "multilevel"}) {
            BackgroundRun run;
            run.kind = RunKind::fit;
            run.screen = QString::fromLatin1(screen);
            run.cancellable = round % 2 == 0;
            const auto token = state->startBackgroundRun(std::move(run), [&worked](RunControl& control) -> RunWriteBack {
                for (int step = 0; step < 100 && !control.isCancelled(); ++step) control.setProgress(step / 100.0);
                worked.fetch_add(1);
                return [] {};
            });
            if (token == 0) {
                ++refused;
                continue;
            }
            ++started;
            if (round % 4 == 0) state->cancelComputing();
            (void)state->computingProgress();
        }
        // Each round's runs end before the next round starts.
        runner->deliver(started);
        landed += static_cast<int>(started);
        started = 0;
        EXPECT_FALSE(state->isComputing());
    }
    EXPECT_EQ(refused, 0);
    EXPECT_LE(worked.load(), landed);
}

TEST_F(FitRunnerThreads, ClosingTheWindowDuringAFitNeverCrashes) {
    state->impM.set(50);  // long enough to be running when the window goes
    state->runImputation();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.reset();
    runner->deliver(1);  // the completion finds the window gone
    SUCCEED();
}

}  // namespace
