// An allocation that fails while an import works on several threads, on one of the threads it
// started or on the thread that started them, ends the import with the memory sentence and
// leaves the data set already loaded as it was; the process goes on. A thread that cannot be
// started only means fewer threads.
//
// This program replaces the global allocation functions so that a test can make one allocation
// fail; it is a program of its own so that no other test runs with them.

#include "app/state/studio_state.h"
#include "core/model/usable_cores.h"

#include "../state/project_test_support.h"
#include "../state/state_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

namespace {

enum class FailingThread { none, started, caller };

std::atomic<FailingThread> failingThread{FailingThread::none};
std::atomic<long> allocationsBeforeFailure{0};
std::atomic<bool> startedThreadAllocated{false};
std::atomic<bool> failureInjected{false};
std::thread::id callerThread;  // written before failingThread is armed

// Throws std::bad_alloc for the allocation chosen: the n-th on a thread other than the caller's,
// or the caller's n-th once such a thread has allocated (while the caller's threads work).
void failIfChosen() {
    const FailingThread mode = failingThread.load(std::memory_order_acquire);
    if (mode == FailingThread::none) return;
    const bool onCaller = std::this_thread::get_id() == callerThread;
    if (!onCaller) startedThreadAllocated.store(true);
    const bool counts = mode == FailingThread::started ? !onCaller : onCaller && startedThreadAllocated.load();
    if (!counts || allocationsBeforeFailure.fetch_sub(1) != 1) return;
    failingThread.store(FailingThread::none);
    failureInjected.store(true);
    throw std::bad_alloc();
}

void* allocate(std::size_t size) {
    failIfChosen();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using zentra::ImportedDataset;
using zentra::StudioScreen;
using zentra::StudioState;
using zentra::testing::datasetOf;
using zentra::testing::FakeServices;

struct ImportOutOfMemory : ::testing::Test {
    // About 9 MB of one-digit answers: large enough to be read in parts side by side, its
    // columns profiled and its rows summed up on all cores.
    static void SetUpTestSuite() {
        QFile file(folder().filePath(QStringLiteral("Answers.csv")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        std::string text = "q1,q2,q3,q4,q5\n";
        std::string rows;
        for (int r = 0; r < 900'000; ++r) {
            const char digit = static_cast<char>('1' + r % 5);
            for (int c = 0; c < 5; ++c) {
                if (c != 2 || r % 17 != 0) rows += digit;  // a few blank cells
                rows += c < 4 ? ',' : '\n';
            }
        }
        text += rows;
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    static QTemporaryDir& folder() {
        static QTemporaryDir dir;
        return dir;
    }

    ImportOutOfMemory() {
        state = std::make_unique<StudioState>(fakes.services());
        state->adoptDataset(datasetOf({{"Q1", {"1", "2", "3"}}, {"Q2", {"4", "", "6"}}}, "Study"),
                            QStringLiteral("Imported Study"), StudioScreen::overview, false);
    }

    // Imports the file with the chosen allocation failing; whether it failed.
    bool importFailing(FailingThread thread, long allocation) {
        callerThread = std::this_thread::get_id();
        startedThreadAllocated.store(false);
        failureInjected.store(false);
        allocationsBeforeFailure.store(allocation);
        failingThread.store(thread, std::memory_order_release);
        state->importData(folder().filePath(QStringLiteral("Answers.csv")));
        failingThread.store(FailingThread::none);
        return failureInjected.load();
    }

    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(ImportOutOfMemory, AFailedAllocationOnAnyThreadGivesTheMemorySentenceAndKeepsTheData) {
    if (zentra::usableCores() < 2) GTEST_SKIP() << "needs two cores for the import's threads";
    struct Case {
        FailingThread thread;
        long allocation;
    };
    int sentences[3] = {0, 0, 0};
    for (const Case& chosen : {Case{FailingThread::started, 1}, Case{FailingThread::started, 4},
                               Case{FailingThread::started, 40}, Case{FailingThread::caller, 1},
                               Case{FailingThread::caller, 2}, Case{FailingThread::caller, 4},
                               Case{FailingThread::caller, 40}}) {
        const std::string label = std::string(chosen.thread == FailingThread::caller ? "caller" : "started thread") +
                                  ", allocation " + std::to_string(chosen.allocation);
        const ImportedDataset before = state->dataset();
        state->importError.set(std::nullopt);
        if (!importFailing(chosen.thread, chosen.allocation)) continue;
        if (!state->importError().has_value()) {
            // The allocation that failed was the start of a thread: the others did its work.
            EXPECT_EQ(state->dataset().rowCount(), 900'000) << label;
            continue;
        }
        ++sentences[static_cast<int>(chosen.thread)];
        EXPECT_TRUE(state->importError()->startsWith(QStringLiteral("Could not import Answers.csv: The file is ")))
            << label << ": " << state->importError()->toStdString();
        EXPECT_TRUE(state->importError()->contains(
            QStringLiteral("needed more memory than this computer could give")))
            << label << ": " << state->importError()->toStdString();
        EXPECT_TRUE(state->dataset() == before) << label;
    }
    EXPECT_GT(sentences[static_cast<int>(FailingThread::started)], 0);
    EXPECT_GT(sentences[static_cast<int>(FailingThread::caller)], 0);
    // Nothing made to fail: the file is imported.
    state->importError.set(std::nullopt);
    state->importData(folder().filePath(QStringLiteral("Answers.csv")));
    EXPECT_FALSE(state->importError().has_value());
    EXPECT_EQ(state->dataset().rowCount(), 900'000);
}

}  // namespace
