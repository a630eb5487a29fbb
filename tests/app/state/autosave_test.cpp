// The autosave file follows the work: written a moment after the user stops changing it (on a
// worker), skipped when nothing changed, never replaced by older work, and gone once a saved
// project holds everything, so a new start offers to resume only work no project holds.
#include "app/state/autosave_writer.h"
#include "app/state/studio_state.h"
#include "project_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zentra;
using zentra::testing::FakeServices;

namespace {

// Runs the work on a thread of its own and hands the completion back to the event loop, as the
// application's runner does; remembers whether any work ran on the calling thread.
class ThreadTaskRunner final : public TaskRunner {
public:
    void run(std::function<void()> work, std::function<void()> completion) override {
        ++started;
        const auto caller = std::this_thread::get_id();
        std::thread([this, caller, work = std::move(work), completion = std::move(completion)]() mutable {
            if (std::this_thread::get_id() == caller) ranOnCaller = true;
            work();
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(completion), Qt::QueuedConnection);
        }).detach();
    }

    std::atomic<int> started{0};
    std::atomic<bool> ranOnCaller{false};
};

QByteArray autosaveFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QJsonObject autosavedProject(const QString& path) { return QJsonDocument::fromJson(autosaveFileBytes(path)).object(); }

struct Autosave : ::testing::Test {
    FakeServices fakes;
    std::shared_ptr<ThreadTaskRunner> runner = std::make_shared<ThreadTaskRunner>();

    StudioServices services() const {
        StudioServices s = fakes.services();
        s.tasks = runner;
        return s;
    }
    QString path(const QString& name) const { return fakes.dir.filePath(name); }
};

}  // namespace

TEST_F(Autosave, EditsAreWrittenOnAWorkerOnceTheWindowIsLeftAlone) {
    // Import data, start a blank grid, type four cells, add a column; then the process dies
    // without any quit or deactivation: the next window still finds all of it.
    QString file;
    {
        StudioState state(services());
        state.autosaveAfterChanges(std::chrono::milliseconds(50));
        file = *state.autosaveURL();
        state.createBlankDataset(QStringLiteral("Pilot"), 3, 2);
        state.updateDatasetCell(0, 0, QStringLiteral("4"));
        state.updateDatasetCell(0, 1, QStringLiteral("5"));
        state.updateDatasetCell(1, 0, QStringLiteral("2"));
        state.updateDatasetCell(1, 1, QStringLiteral("x"));
        state.addDatasetColumn(QStringLiteral("Score"));
        // Nothing is written while the edits go on (they did not return to the event loop).
        EXPECT_FALSE(QFileInfo::exists(file));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(file) && runner->started == 1; }, 20000));
        // One write for the whole burst of edits, off the GUI thread.
        EXPECT_EQ(runner->started, 1);
        EXPECT_FALSE(runner->ranOnCaller);
        QTest::qWait(200);
        EXPECT_EQ(runner->started, 1);
        // Destroying the window's state writes nothing more: the file is what the timer wrote.
    }
    const QJsonObject saved = autosavedProject(file);
    EXPECT_EQ(saved.value("datasetName").toString(), QStringLiteral("Pilot"));
    EXPECT_EQ(saved.value("headers").toArray().size(), 3);

    StudioState next(services());  // the first slot again, as after a restart
    ASSERT_EQ(*next.autosaveURL(), file);
    ASSERT_TRUE(next.resumeAutosave());
    const ImportedDataset& data = next.dataset();
    ASSERT_EQ(data.headers.size(), 3u);
    EXPECT_EQ(data.headers[2], "Score");
    EXPECT_EQ(data.cell(0, 0), "4");
    EXPECT_EQ(data.cell(0, 1), "5");
    EXPECT_EQ(data.cell(1, 0), "2");
    EXPECT_EQ(data.cell(1, 1), "x");
}

TEST_F(Autosave, NothingChangedNothingWritten) {
    StudioState state(fakes.services());
    state.createBlankDataset(QStringLiteral("Pilot"), 2, 2);
    state.autosave();
    const QString file = *state.autosaveURL();
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile::remove(file);
    state.autosave();  // the same work as in the file written before
    EXPECT_FALSE(QFileInfo::exists(file));
    state.selection.set(StudioScreen::descriptives);  // moving around is not a change of the work
    state.autosave();
    EXPECT_FALSE(QFileInfo::exists(file));
    state.researcherNotes.set({{QStringLiteral("overview"), QStringLiteral("check wave 2")}});
    state.autosave();
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(Autosave, ASavedProjectLeavesNothingToResume) {
    StudioState state(fakes.services());
    state.createBlankDataset(QStringLiteral("Pilot"), 2, 2);
    state.updateDatasetCell(0, 0, QStringLiteral("1"));
    state.autosave();
    ASSERT_TRUE(state.hasAutosave());

    fakes.dialogs->answers.push_back(path("Pilot.vtq"));
    state.saveProject(false);
    ASSERT_EQ(state.saveStatusMessage(), QStringLiteral("Saved Pilot.vtq."));
    EXPECT_FALSE(state.hasAutosave());
    state.autosave();  // quitting right after the save
    EXPECT_FALSE(state.hasAutosave());

    // A change after the save is work the project does not hold: offered again until saved.
    state.updateDatasetCell(1, 0, QStringLiteral("2"));
    state.autosave();
    EXPECT_TRUE(state.hasAutosave());
    state.saveProject(false);  // to the same file, no panel
    EXPECT_FALSE(state.hasAutosave());

    // Opening a saved project and quitting leaves no autosave either.
    state.createBlankDataset(QStringLiteral("Other"), 2, 2);
    state.autosave();
    ASSERT_TRUE(state.hasAutosave());
    state.openProject(path("Pilot.vtq"));
    ASSERT_EQ(state.projectError(), std::nullopt);
    state.autosave();
    EXPECT_FALSE(state.hasAutosave());
}

TEST_F(Autosave, AResumedSessionStaysOfferedUntilSaved) {
    {
        StudioState first(fakes.services());
        first.createBlankDataset(QStringLiteral("Pilot"), 2, 2);
        first.autosave();
    }
    StudioState state(fakes.services());
    ASSERT_TRUE(state.resumeAutosave());
    state.autosave();
    EXPECT_TRUE(state.hasAutosave());
    EXPECT_EQ(autosavedProject(*state.autosaveURL()).value("datasetName").toString(), QStringLiteral("Pilot"));
}

TEST(AutosaveWriter, NeverReplacesNewerWork) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("autosave.vtq"));
    AutosaveWriter writer;
    int encoded = 0;
    const auto bytes = [&](const char* text) {
        return [&encoded, text] {
            ++encoded;
            return std::optional<QByteArray>(QByteArray(text));
        };
    };
    EXPECT_TRUE(writer.write(file, 2, bytes("two")));
    EXPECT_FALSE(writer.write(file, 1, bytes("one")));  // a slow worker with older work
    EXPECT_FALSE(writer.write(file, 2, bytes("two again")));
    EXPECT_EQ(autosaveFileBytes(file), QByteArray("two"));
    EXPECT_EQ(encoded, 1);  // skipped writes do not even encode

    writer.discard(file, 3);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(writer.write(file, 3, bytes("three")));
    EXPECT_FALSE(QFileInfo::exists(file));

    // A failed encoding writes nothing and does not count as written.
    EXPECT_FALSE(writer.write(file, 4, [] { return std::optional<QByteArray>(); }));
    EXPECT_TRUE(writer.write(file, 4, bytes("four")));
    EXPECT_EQ(autosaveFileBytes(file), QByteArray("four"));
}

TEST(AutosaveSnapshot, TheWorkerWritesTheWorkAsItStoodWhenTheTimerFired) {
    // The timer takes a snapshot that shares the data set's columns; the worker turns it into
    // the file later. Edits made meanwhile must not reach that write (the columns are shared, so
    // an edit has to give the window a column of its own), and the next write carries them.
    FakeServices fakes;
    auto queued = std::make_shared<zentra::testing::QueuedTaskRunner>();
    fakes.tasks = queued;
    StudioState state(fakes.services());
    state.autosaveAfterChanges(std::chrono::milliseconds(0));
    const QString file = *state.autosaveURL();
    state.createBlankDataset(QStringLiteral("Pilot"), 2, 2);
    state.updateDatasetCell(0, 0, QStringLiteral("4"));
    state.updateDatasetCell(1, 1, QStringLiteral("7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queued->jobs.empty(); }, 5000));
    ASSERT_EQ(queued->jobs.size(), 1u);

    state.updateDatasetCell(0, 0, QStringLiteral("5"));  // while the worker has not run yet
    state.addDatasetColumn(QStringLiteral("Later"));
    queued->finishNext();
    const QJsonObject first = autosavedProject(file);
    EXPECT_EQ(first.value("headers").toArray().size(), 2);
    const QJsonArray rows = first.value("rows").toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("4"));
    EXPECT_EQ(rows[1].toArray()[1].toString(), QStringLiteral("7"));
    EXPECT_EQ(state.dataset().cell(0, 0), "5");

    // The changes made meanwhile are the next write, which holds the same as a saved project.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queued->jobs.empty(); }, 5000));
    queued->finishAll();
    const QJsonObject second = autosavedProject(file);
    EXPECT_EQ(second.value("headers").toArray().size(), 3);
    EXPECT_EQ(second.value("rows").toArray()[0].toArray()[0].toString(), QStringLiteral("5"));
    fakes.dialogs->answers.push_back(fakes.dir.filePath(QStringLiteral("pilot.vtq")));
    state.saveProject(true);
    const QJsonObject saved = autosavedProject(fakes.dir.filePath(QStringLiteral("pilot.vtq")));
    EXPECT_EQ(saved.value("rows"), second.value("rows"));
    EXPECT_EQ(saved.value("headers"), second.value("headers"));
    EXPECT_EQ(saved.value("variableStates"), second.value("variableStates"));
    EXPECT_EQ(saved.value("transformationLog"), second.value("transformationLog"));
}
