// The window's import entry: the importer, drops (first local file only, refused text and web
// addresses, the import after the drop returns), the question over staged work with both
// answers, the "Import" and "Project" alerts, and the blank grid and sample behind the same
// question, and the start page's drop zone, paste sheet and sample card going through it.
#include "tests/support/dataset_rows.h"
#include "app/screens/start/paste_data_sheet.h"
#include "app/screens/start/start_cards.h"
#include "app/screens/start/start_page_view.h"
#include "app/screens/shared/import_entry.h"
#include "app/state/atomic_file.h"
#include "app/state/studio_state.h"
#include "tests/app/shell/shell_test_support.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace zentra {
namespace {

using testing::fixture;

// The smallest finding the tests need. Staged in the report, it is work that a new import would
// discard, which is what brings up the question.
ReportItem finding() {
    ReportItem item;
    item.title = QStringLiteral("Descriptives");
    item.apaSummary = QStringLiteral("M = 4.00");
    return item;
}

// Each test gets a fresh window over scripted dialogs. Questions are recorded in
// env.dialogs->asked and answered from the answers queue; when the queue is empty, the question
// counts as cancelled. Picked files come from the files queue in the same way, and alerts are
// collected in alerts.
class ImportEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>(env.platform());
        window->show();
        // Tests continue only with a window that is really on screen, since they send it events
        // directly.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        state = window->state();
        ASSERT_NE(state, nullptr);
    }

    // Sends a drag-enter and a drop of `mime` to the window; true when the drop was accepted.
    bool drop(QMimeData& mime, bool* enterAccepted = nullptr) {
        // The answer to the enter event is handed out separately, because a refusal should already
        // show while the drag hovers, not only at the drop.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        if (enterAccepted) *enterAccepted = enter.isAccepted();
        // The event only points at mime and does not copy it. An import that runs later must have
        // taken the path out before the drop returns.
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers at once, so the accepted flag is final when it comes back.
        QApplication::sendEvent(window.get(), &event);
        return event.isAccepted();
    }

    // Declared before window and therefore destroyed after it, so the fakes are still there while
    // the window shuts down.
    testing::ShellEnvironment env;
    std::unique_ptr<MainWindow> window;
    // Borrowed from window and valid only as long as the window lives.
    StudioState* state = nullptr;
};

TEST_F(ImportEntryTest, ImporterLandsTheFileOnTheRolesScreen) {
    env.dialogs->files.push_back(std::nullopt);  // cancelled panel: nothing happens
    window->bus().action(QStringLiteral("import"));
    EXPECT_EQ(env.dialogs->panelsShown, 1);
    EXPECT_TRUE(state->dataset().headers.empty());
    EXPECT_EQ(window->currentPageName(), QStringLiteral("start"));

    env.dialogs->files.push_back(fixture("study.csv"));
    window->bus().action(QStringLiteral("import"));
    EXPECT_EQ(state->dataset().columnCount(), 3);
    EXPECT_EQ(state->dataset().rowCount(), 4);
    // A successful import moves on to the roles screen by itself; the test does no navigation.
    EXPECT_EQ(state->selection(), StudioScreen::instrumentMap);
    EXPECT_EQ(window->currentPageName(), QStringLiteral("workspace"));
    EXPECT_EQ(state->transformationLog().value(0), QStringLiteral("Imported study.csv with 4 row(s) and 3 variable(s)."));
    // With no data and no findings there is nothing to lose, so the import goes ahead without a
    // question.
    EXPECT_TRUE(env.dialogs->asked.empty());
}

TEST_F(ImportEntryTest, DropsTakeTheFirstLocalFileAfterTheEventReturns) {
    QMimeData files;
    // Three local files in a fixed order. The last one cannot be imported, so an attempt to read
    // it would leave an alert.
    files.setUrls({QUrl::fromLocalFile(fixture("study.csv")), QUrl::fromLocalFile(fixture("second.csv")),
                   QUrl::fromLocalFile(fixture("broken.xlsx"))});
    bool entered = false;
    EXPECT_TRUE(drop(files, &entered));
    EXPECT_TRUE(entered);
    // Handled at once, imported only once the event loop runs again.
    EXPECT_TRUE(state->dataset().headers.empty());
    // Waits for the name rather than for a fixed time; the limit of 5000 ms counts only when the
    // import never happens.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->dataset().name == "study.csv"; }, 5000));
    EXPECT_EQ(state->dataset().columnCount(), 3);
    EXPECT_TRUE(env.dialogs->alerts.empty());  // the other two files are ignored silently
}

TEST_F(ImportEntryTest, TextAndWebAddressesAreRefused) {
    QMimeData text;
    text.setText(QStringLiteral("id,score\n1,2\n"));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/data.csv"))});
    QMimeData webFirst;
    // The first address decides. The local file in second place is not searched for, so the whole
    // drop is refused.
    webFirst.setUrls({QUrl(QStringLiteral("https://example.org/data.csv")), QUrl::fromLocalFile(fixture("study.csv"))});
    QMimeData nothing;
    for (QMimeData* mime : {&text, &web, &webFirst, &nothing}) {
        // Starts as true, so a false afterwards can only come from the enter event.
        bool entered = true;
        EXPECT_FALSE(drop(*mime, &entered));
        EXPECT_FALSE(entered);
    }
    // An import put off until after the drop would run here; without this step the empty dataset
    // would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->dataset().headers.empty());
    EXPECT_EQ(ImportEntry::droppedFile(nullptr), std::nullopt);
}

TEST_F(ImportEntryTest, QuestionOverStagedFindingsWithBothAnswers) {
    // The dataset is still empty, so this first import needs no answer.
    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    state->addToReport(finding());

    // Cancel: nothing changes.
    env.dialogs->answers.push_back(false);
    // False means that the user declined and the import was not started.
    EXPECT_FALSE(window->importEntry()->importFile(fixture("second.csv")));
    ASSERT_EQ(env.dialogs->asked.size(), 1u);
    EXPECT_EQ(env.dialogs->asked[0].title, QStringLiteral("Import new data?"));
    EXPECT_EQ(env.dialogs->asked[0].confirmLabel, QStringLiteral("Import and clear report"));
    EXPECT_EQ(state->dataset().name, "study.csv");
    EXPECT_EQ(state->reportItems().size(), 1);

    // The same question for a drop, answered after the drop returned.
    env.dialogs->answers.push_back(true);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(fixture("second.csv"))});
    EXPECT_TRUE(drop(files));
    // Still one question: the drop has returned, but its import waits for the event loop, which
    // the next line runs.
    EXPECT_EQ(env.dialogs->asked.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(env.dialogs->asked.size(), 2u);
    EXPECT_EQ(state->dataset().name, "second.csv");
    // The confirmed import clears the report, as its button label says.
    EXPECT_TRUE(state->reportItems().isEmpty());

    // Report text alone asks as well.
    state->reportRTFData.set(QByteArray("report"));
    EXPECT_FALSE(window->importEntry()->importFile(fixture("study.csv")));
    // No answer was queued, so this question was cancelled and the data stays on second.csv. The
    // findings were cleared before, so the report text alone caused it.
    EXPECT_EQ(env.dialogs->asked.size(), 3u);
    EXPECT_EQ(state->dataset().name, "second.csv");
}

TEST_F(ImportEntryTest, FailedImportShowsTheImportAlertAndKeepsTheData) {
    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    state->addToReport(finding());
    env.dialogs->answers.push_back(true);
    // True although the file cannot be read: the result tells that the import was allowed to go
    // ahead, not that it succeeded. The failure is reported through importError().
    EXPECT_TRUE(window->importEntry()->importFile(fixture("broken.xlsx")));
    EXPECT_EQ(state->dataset().name, "study.csv");
    // The user agreed to clear the report, yet the finding stays. The report is cleared only by an
    // import that succeeds.
    EXPECT_EQ(state->reportItems().size(), 1);
    ASSERT_TRUE(state->importError().has_value());
    EXPECT_TRUE(env.dialogs->alerts.empty());  // shown once control returns to the event loop
    QCoreApplication::processEvents();
    ASSERT_EQ(env.dialogs->alerts.size(), 1u);
    EXPECT_EQ(env.dialogs->alerts[0].title, QStringLiteral("Import"));
    EXPECT_TRUE(env.dialogs->alerts[0].message.startsWith(QStringLiteral("Could not import broken.xlsx: ")))
        << env.dialogs->alerts[0].message.toStdString();
    EXPECT_FALSE(state->importError().has_value());  // "OK" clears it

    // Project failures go to their own alert.
    state->projectError.set(QStringLiteral("Could not read study.vtq."));
    // As with the import error, the alert appears only when events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(env.dialogs->alerts.size(), 2u);
    EXPECT_EQ(env.dialogs->alerts[1].title, QStringLiteral("Project"));
    EXPECT_EQ(env.dialogs->alerts[1].message, QStringLiteral("Could not read study.vtq."));
    EXPECT_FALSE(state->projectError().has_value());
}

TEST_F(ImportEntryTest, BlankGridAndSampleAskOverUnsavedWork) {
    window->bus().action(QStringLiteral("createDataset"));
    EXPECT_TRUE(env.dialogs->asked.empty());  // nothing to lose yet
    ASSERT_TRUE(state->isDatasetEditable());
    // The blank grid alone does not count as work; this one edited cell does.
    state->updateDatasetCell(0, 0, QStringLiteral("42"));

    // The same action that went through silently above now has something to replace.
    window->bus().action(QStringLiteral("createDataset"));  // cancelled
    ASSERT_EQ(env.dialogs->asked.size(), 1u);
    EXPECT_EQ(env.dialogs->asked[0].title, QStringLiteral("Create a new dataset?"));
    EXPECT_EQ(state->dataset().cell(0, 0), "42");

    // Called on the entry itself rather than through the bus; it asks under its own title and
    // returns false when declined.
    EXPECT_FALSE(window->importEntry()->reloadSample());
    ASSERT_EQ(env.dialogs->asked.size(), 2u);
    EXPECT_EQ(env.dialogs->asked[1].title, QStringLiteral("Reload the sample?"));
    EXPECT_EQ(state->dataset().cell(0, 0), "42");

    env.dialogs->answers.push_back(true);
    EXPECT_TRUE(window->importEntry()->reloadSample());
    // The sample opens on the scales screen, while an imported file goes to the roles screen.
    EXPECT_EQ(state->selection(), StudioScreen::scalesReliability);
    EXPECT_FALSE(state->dataset().headers.empty());
    // The untouched sample is not asked about.
    EXPECT_TRUE(window->importEntry()->createDataset());
    // Still the three questions from before: replacing the sample with a blank grid added none.
    EXPECT_EQ(env.dialogs->asked.size(), 3u);
}

TEST_F(ImportEntryTest, OpenProjectAsksOverUnsavedWorkAsImportDoes) {
    window->bus().action(QStringLiteral("createDataset"));
    state->updateDatasetCell(0, 0, QStringLiteral("42"));
    window->bus().action(QStringLiteral("open"));  // cancelled: no panel, the grid stays
    ASSERT_EQ(env.dialogs->asked.size(), 1u);
    EXPECT_EQ(env.dialogs->asked[0].title, QStringLiteral("Open a project?"));
    EXPECT_EQ(env.dialogs->asked[0].confirmLabel, QStringLiteral("Open and replace data"));
    // The question comes before the file panel, so a user who declines never has to pick a file.
    EXPECT_TRUE(env.fakes.dialogs->shown.isEmpty());
    EXPECT_EQ(state->dataset().cell(0, 0), "42");

    env.dialogs->answers.push_back(true);
    window->bus().action(QStringLiteral("open"));
    // Questions are recorded in env.dialogs, but this panel in env.fakes.dialogs; the two are
    // separate objects. The test ends once the panel is shown and loads no project.
    ASSERT_EQ(env.fakes.dialogs->shown.size(), 1);
    EXPECT_EQ(env.fakes.dialogs->shown[0].title, QStringLiteral("Open Project"));
}

TEST_F(ImportEntryTest, AutosaveOnDeactivationCloseAndQuitOnlyWithData) {
    const auto path = state->autosaveURL();
    // The path is optional, so the test stops here if there is none.
    ASSERT_TRUE(path.has_value());
    // Nothing loaded: an earlier autosave file stays untouched.
    ASSERT_TRUE(AtomicFile::write(*path, QByteArray("earlier")) == std::nullopt);
    // The signal is emitted by hand, which makes the test independent of how the desktop moves the
    // focus.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QFile earlier(*path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    // Closed before the next autosave replaces the file, because some platforms refuse to replace
    // a file that is open.
    earlier.close();

    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QFile written(*path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A second state reads the file back, which shows that the autosave is a complete archive that
    // can be loaded, not merely that some file exists.
    StudioState reader;
    reader.loadArchive(written.readAll(), std::nullopt);
    EXPECT_FALSE(reader.projectError().has_value());
    EXPECT_EQ(reader.dataset().name, "study.csv");

    emit qApp->applicationStateChanged(Qt::ApplicationActive);  // becoming active writes nothing
    // With the file gone, any write on becoming active would make it appear again.
    QFile::remove(*path);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(QFileInfo::exists(*path));
    // Unchanged work is not written again; a change is written on quitting and on closing.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    // The file stays missing even after a deactivation. What counts is whether the work changed
    // since the last autosave, not whether the file is there.
    EXPECT_FALSE(QFileInfo::exists(*path));
    // One more log line is enough to count as changed work; the data itself stays as it is.
    const auto changeTheWork = [&] {
        state->transformationLog.edit([](QStringList& log) { log.append(QStringLiteral("A change.")); });
    };
    changeTheWork();
    // The quit signal is private to the application object; the meta-object system still sends it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(QFileInfo::exists(*path));
    // Removed again, so that only the write on closing can satisfy the last check.
    QFile::remove(*path);
    // The quit has just saved the earlier change, so closing needs a new one to have something to
    // write.
    changeTheWork();
    window->close();
    EXPECT_TRUE(QFileInfo::exists(*path));
}

TEST_F(ImportEntryTest, StartPageImportsAskOverUnsavedWorkFirst) {
    // Staged findings without data columns: the start page stays on screen with work to lose.
    state->addToReport(finding());
    // Guards the setup: if the finding did not count as unsaved work, the steps below would import
    // without asking.
    ASSERT_TRUE(state->hasUnsavedWork());
    ASSERT_EQ(window->currentPageName(), QStringLiteral("start"));
    auto* page = window->findChild<ZentraStartPageView*>();
    ASSERT_NE(page, nullptr);
    // The drop zone and the cards used below are looked up in the panel of this mode.
    page->setMode(ZentraStartMode::newProject);
    QCoreApplication::processEvents();
    // Checks after each cancelled step that no data came in, the finding is still staged and the
    // start page is still shown. The step name tells which one failed.
    const auto kept = [&](const char* step) {
        EXPECT_TRUE(state->dataset().headers.empty()) << step;
        EXPECT_EQ(state->reportItems().size(), 1) << step;
        EXPECT_EQ(window->currentPageName(), QStringLiteral("start")) << step;
    };

    // A file dropped on the drop zone: asked once the drop has returned, cancelled.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(fixture("study.csv"))});
    // Used twice, once cancelled and once confirmed. A failed ASSERT inside leaves only this
    // lambda, not the test.
    const auto dropOnZone = [&] {
        QCoreApplication::processEvents();
        // Looked up on each call instead of being kept, because it belongs to whichever panel is
        // current at that moment.
        auto* zone = page->currentPanel()->findChild<ZentraStartDropZone*>();
        ASSERT_NE(zone, nullptr);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        // Sent to the zone itself, unlike the fixture's drop(), which goes to the window.
        QApplication::sendEvent(zone, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        // Runs the import that was put off, so the question is already recorded when the lambda
        // returns.
        QCoreApplication::processEvents();
    };
    dropOnZone();
    ASSERT_EQ(env.dialogs->asked.size(), 1u);
    EXPECT_EQ(env.dialogs->asked[0].title, QStringLiteral("Import new data?"));
    EXPECT_EQ(env.dialogs->asked[0].confirmLabel, QStringLiteral("Import and clear report"));
    kept("drop");

    // The paste sheet's Import.
    QGuiApplication::clipboard()->setText(QStringLiteral("score\tgroup\n4\tA\n5\tB"));
    // The clipboard holds a small table with tabs between the columns: the header score and group,
    // then two rows.
    page->currentPanel()->findChild<QAbstractButton*>(QStringLiteral("action_paste"))->click();
    QCoreApplication::processEvents();
    // QPointer turns null if the sheet is deleted, so the check below would notice a sheet that is
    // already gone.
    QPointer<ZentraPasteDataSheet> sheet = page->pasteSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->importButton()->click();
    QCoreApplication::processEvents();
    // Pressing the sheet's button leads to the same question as the drop; pasted data does not get
    // round it.
    ASSERT_EQ(env.dialogs->asked.size(), 2u);
    EXPECT_EQ(env.dialogs->asked[1].title, QStringLiteral("Import new data?"));
    kept("paste");

    // The sample card and the blank spreadsheet card.
    page->setMode(ZentraStartMode::newProject);
    QCoreApplication::processEvents();
    // Buttons are found by object name, so their visible text can change without breaking the
    // test.
    page->currentPanel()->findChild<QAbstractButton*>(QStringLiteral("action_sample"))->click();
    QCoreApplication::processEvents();
    // The count grows by one with each step, so a step that asked twice or not at all would show
    // up here.
    ASSERT_EQ(env.dialogs->asked.size(), 3u);
    EXPECT_EQ(env.dialogs->asked[2].title, QStringLiteral("Reload the sample?"));
    kept("sample");
    // The mode is not set again: cancelling the sample leaves the same panel with its cards in
    // place.
    page->currentPanel()->findChild<QAbstractButton*>(QStringLiteral("action_blank"))->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(env.dialogs->asked.size(), 4u);
    EXPECT_EQ(env.dialogs->asked[3].title, QStringLiteral("Create a new dataset?"));
    kept("blank");

    // Confirmed, the drop zone's file replaces the staged work.
    env.dialogs->answers.push_back(true);
    // Uses the same mime data as the first, cancelled drop; only the queued answer differs.
    dropOnZone();
    EXPECT_EQ(env.dialogs->asked.size(), 5u);
    EXPECT_EQ(state->dataset().name, "study.csv");
    // Confirming clears the staged finding along with the import, so nothing of the old work
    // remains.
    EXPECT_TRUE(state->reportItems().isEmpty());
}

}  // namespace
}  // namespace zentra
