// The start page on screen: Home texts, the five modes, the sidebar's recent projects, the
// paste sheet, the new-project cards and templates, drops on the drop zones, the import and
// package panels, the open-project search and date groups under a fixed clock. With
// ZENTRA_WRITE_SCREENSHOTS set, every mode is written in light and dark.
#include "app/kit/palette.h"
#include "app/screens/start/paste_data_sheet.h"
#include "app/screens/start/start_cards.h"
#include "app/screens/start/start_chrome.h"
#include "app/screens/start/start_page_view.h"
#include "app/shell/agreement_view.h"
#include "app/state/command_bus.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_dialogs.h"
#include "app/state/recent_projects.h"
#include "app/state/studio_state.h"
#include "core/model/method_file.h"
#include "core/model/project_archive.h"
#include "tests/app/state/project_test_support.h"

#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QTimeZone>

namespace zentra {
namespace {

using testing::FakeServices;

// Thursday 14 March 2026, 09:30 in the clock's own zone.
const QDateTime kStartNow(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

// Encodes a small project archive, writes it to path and stamps it with the given modification
// time, which the recent lists are later checked against. Failures are reported with EXPECT, since
// ASSERT cannot be used in a function that returns a value, so the path comes back even when the
// write failed.
QString writeStartProject(const QString& path, std::size_t rows, const char* kind, const QDateTime& modified) {
    ProjectArchive a;
    a.schemaVersion = "1.0";
    a.datasetName = "Study";
    a.headers = {"score", "group"};
    // The row count is the number of copies of one identical row. Zero gives a project that still
    // has its two headers but no data, which is how Baseline comes to read "0 rows".
    a.rows.assign(rows, {"4", "A"});
    a.settings = {{"import_source_kind", kind}};
    const std::string text = ProjectArchive::encode(a);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    f.flush();  // before the time is set, or closing would stamp it again
    EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    return path;
}

// Collects the text of each label below root with this object name, at any depth. Comparing the
// result with a one-element list therefore checks the wording and also that the label exists
// exactly once; no match gives an empty list.
QStringList startLabelTexts(QWidget* root, const QString& objectName) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(objectName)) out << l->text();
    return out;
}

// Runs the page against a StudioState built on fake services, so the clock, settings, dialogs and
// folders are under the test's control. A test adds its recent projects first, then calls
// makePage, and calls settle after each action before looking at widgets again.
class StartPageView : public ::testing::Test {
protected:
    // The palette belongs to the whole application, so each test sets it again instead of
    // inheriting what an earlier one left. The clock and the resource folder are filled in before
    // StudioState is built from the services.
    void SetUp() override {
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        fakes_.clock->time = kStartNow;
        fakes_.paths->resources = QStringLiteral(ZENTRA_FIXTURES_DIR "/../../resources");  // the sample study
        state_ = std::make_unique<StudioState>(fakes_.services());
        listen();
    }
    void listen() {
        // The listener only records, so a test can check which effect the page asked for without
        // an importer being opened. The bus is also the context object, which ends the connection
        // together with it.
        QObject::connect(&bus_, &CommandBus::command, &bus_, [this](const ShellCommand& c) { commands_.push_back(c); });
    }
    // Six projects: today, yesterday evening, three days ago, a year ago, a CSV and an Excel one.
    QStringList addProjects() {
        const QString d = fakes_.dir.path();
        // Tests refer to these by position: paths[1] is Pilot survey, and Archive 2025 is the
        // fourth. Each row count is different, so the count alone tells which project was opened.
        // The times are relative to 09:30, so the first is stamped 08:30 the same day and Pilot
        // survey lies 12 and a half hours back.
        const QStringList paths{
            writeStartProject(d + QStringLiteral("/Wellbeing Survey 2025 with a rather long file name.vtq"), 1234, "csv", kStartNow.addSecs(-3600)),
            writeStartProject(d + QStringLiteral("/Pilot survey.vtq"), 1, "xlsx", QDateTime(QDate(2026, 3, 13), QTime(21, 0), Qt::UTC)),
            writeStartProject(d + QStringLiteral("/Baseline.vtq"), 0, "blank", kStartNow.addDays(-3)),
            writeStartProject(d + QStringLiteral("/Archive 2025.vtq"), 12500, "csv", kStartNow.addDays(-365)),
            writeStartProject(d + QStringLiteral("/Follow-up.vtq"), 88, "csv", kStartNow.addDays(-5)),
            writeStartProject(d + QStringLiteral("/Teachers.vtq"), 240, "xlsx", kStartNow.addDays(-6)),
        };
        // The project remembered last is listed first, so the list is walked backwards to make the
        // recent order match paths: Teachers goes in first and ends up oldest, Wellbeing goes in
        // last and ends up newest.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) RecentProjects::remember(*fakes_.settings, *it);
        return paths;
    }
    // Shows the page at a fixed size and returns once the recent files have been read. Recent
    // projects have to be remembered before this call for the wait to cover them. The caller owns
    // the page, and as a local it goes away before the state and bus it refers to.
    std::unique_ptr<ZentraStartPageView> makePage() {
        auto page = std::make_unique<ZentraStartPageView>(*state_, bus_);
        page->resize(1180, 760);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QCoreApplication::processEvents();
        // The recent files are read off the GUI thread; the cards are drawn again once they are.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->model().cache().isReading(); }, 10000));
        settle();
        return page;
    }
    // Lets queued work finish before widgets are inspected. It repeats because handling one event
    // may post others, for example a rebuild that schedules old widgets for deletion.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // Widgets released with deleteLater are not removed by processEvents when it is called
            // like this, so their delete events are sent explicitly. Otherwise replaced cards
            // could still turn up in findChildren and spoil the counts.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Declared before state_, so it is destroyed after it; the state is built from these services.
    FakeServices fakes_;
    // Held by pointer because it can only be built in SetUp, after the fakes have been adjusted.
    std::unique_ptr<StudioState> state_;
    CommandBus bus_;
    // Commands in the order they were sent, so back() is the latest.
    std::vector<ShellCommand> commands_;
};

// Runs without recent projects, so the RECENT heading is expected even over an empty list, with no
// buttons below it and nothing selected.
TEST_F(StartPageView, HomeTextsFiveModesAndFooter) {
    auto page = makePage();
    EXPECT_EQ(page->currentPanel()->objectName(), QStringLiteral("startPanel_home"));
    EXPECT_EQ(qobject_cast<QScrollArea*>(page->currentPanel()), nullptr);  // Home does not scroll
    EXPECT_EQ(startLabelTexts(page.get(), QStringLiteral("homeTitle")), QStringList{QStringLiteral("Welcome to Zentra")});
    EXPECT_EQ(startLabelTexts(page.get(), QStringLiteral("homeSubtitle")),
              QStringList{QStringLiteral("Choose an option from the sidebar to begin.")});
    EXPECT_EQ(startLabelTexts(page.get(), QStringLiteral("homeHint")),
              (QStringList{QStringLiteral("\u00B7 New Project: import a file or start with a blank spreadsheet"),
                           QStringLiteral("\u00B7 Open Project: browse saved .vtq projects on this computer"),
                           QStringLiteral("\u00B7 Import Data or Import from Veritrace for a focused import flow")}));
    EXPECT_EQ(startLabelTexts(page.get(), QStringLiteral("startVersion")), QStringList{QStringLiteral("Zentra 0.9.92")});
    EXPECT_EQ(startLabelTexts(page.get(), QStringLiteral("recentLabel")), QStringList{QStringLiteral("RECENT")});
    EXPECT_TRUE(page->findChildren<QAbstractButton*>(QStringLiteral("sidebarRecent")).isEmpty());
    EXPECT_FALSE(page->model().selectedRecent().has_value());

    // The rows are fetched once and used again after each mode switch, so the test also relies on
    // the sidebar keeping its widgets while the panel changes.
    const auto rows = page->findChildren<ZentraStartNavRow*>();
    ASSERT_EQ(rows.size(), 5);
    // Home comes last because the page already starts there; by then the click has to lead back
    // from another mode.
    const struct {
        ZentraStartMode mode;
        const char* title;
        const char* panel;
        bool scrolls;
    } modes[] = {{ZentraStartMode::newProject, "New Project", "startPanel_new", true},
                 {ZentraStartMode::open, "Open Project", "startPanel_open", true},
                 {ZentraStartMode::importData, "Import Data", "startPanel_importData", true},
                 {ZentraStartMode::veritrace, "Import from Veritrace", "startPanel_veritrace", true},
                 {ZentraStartMode::home, "Home", "startPanel_home", false}};
    for (const auto& m : modes) {
        ZentraStartNavRow* row = page->findChild<ZentraStartNavRow*>(QStringLiteral("startNav_") + rawValue(m.mode));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(), QString::fromUtf8(m.title));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));  // the empty trailing part too
        settle();
        EXPECT_EQ(page->mode(), m.mode);
        // Counting over all rows catches an old row that stays highlighted, which checking the
        // clicked row alone would miss.
        int selected = 0;
        for (auto* r : rows) selected += r->isSelected() ? 1 : 0;
        EXPECT_EQ(selected, 1);
        EXPECT_TRUE(row->isSelected());
        // A scrolling panel is wrapped, so currentPanel returns the scroll area and the panel's
        // name sits on the widget inside it. Home is returned directly and carries the name
        // itself.
        auto* scroll = qobject_cast<QScrollArea*>(page->currentPanel());
        EXPECT_EQ(scroll != nullptr, m.scrolls) << m.title;
        const QString name = scroll ? scroll->widget()->objectName() : page->currentPanel()->objectName();
        EXPECT_EQ(name, QString::fromUtf8(m.panel));
    }
}

TEST_F(StartPageView, SidebarListsEveryRecentAndPicksWithoutOpening) {
    const QStringList paths = addProjects();
    // Six projects and four extras make ten, of which eight stay: extra3 down to extra0, then
    // Wellbeing, Pilot survey, Baseline and Archive 2025. Follow-up and Teachers fall out. The
    // order is that of remembering, not of file time, since the extras are stamped nine days back
    // and still come first.
    for (int i = 0; i < 4; ++i)  // eight kept, the oldest dropped
        RecentProjects::remember(*fakes_.settings,
                                 writeStartProject(fakes_.dir.filePath(QStringLiteral("extra%1.vtq").arg(i)), 2, "csv", kStartNow.addDays(-9)));
    auto page = makePage();
    const auto buttons = page->sidebarRecentList()->findChildren<QAbstractButton*>(QStringLiteral("sidebarRecent"));
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_EQ(page->model().selectedRecent(), state_->recentProjects().front());  // the newest, on appear
    QStringList titles;
    for (auto* b : buttons) titles << b->accessibleName();
    EXPECT_EQ(titles.front(), QStringLiteral("extra3"));
    EXPECT_TRUE(titles.contains(QStringLiteral("Wellbeing Survey 2025 with a rather long file name")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Teachers")));
    const QStringList details = startLabelTexts(page->sidebarRecentList(), QStringLiteral("recentDetail"));
    // Baseline was written with no rows and stamped three days before the clock, and zero takes
    // the plural.
    EXPECT_TRUE(details.contains(QStringLiteral("3 days ago \u00B7 0 rows"))) << details.join(u'|').toStdString();
    // Pilot survey is stamped 21:00 the evening before, 12 hours 30 minutes back, which is shown
    // as 12 whole hours. Its single row takes the singular.
    EXPECT_TRUE(details.contains(QStringLiteral("12 hr. ago \u00B7 1 row"))) << details.join(u'|').toStdString();

    QAbstractButton* pilot = nullptr;
    for (auto* b : buttons)
        if (b->accessibleName() == QStringLiteral("Pilot survey")) pilot = b;
    ASSERT_NE(pilot, nullptr);
    pilot->click();
    settle();
    EXPECT_EQ(page->mode(), ZentraStartMode::open);
    EXPECT_EQ(page->model().selectedRecent(), paths[1]);
    // Empty headers mean no project was loaded: a click in the sidebar only selects and switches
    // to the open mode.
    EXPECT_TRUE(state_->dataset().headers.empty());
    // The count is needed because the check inside the loop runs only for a selected thumbnail;
    // with none selected, the loop alone would pass.
    int outlined = 0;
    for (auto* t : page->currentPanel()->findChildren<ZentraOpenProjectThumb*>()) {
        if (t->isSelected()) {
            ++outlined;
            EXPECT_EQ(t->item().url, paths[1]);
        }
    }
    EXPECT_EQ(outlined, 1);
}

TEST_F(StartPageView, OpenProjectSearchDateGroupsAndEmptyState) {
    const QStringList paths = addProjects();
    auto page = makePage();
    page->setMode(ZentraStartMode::open);
    settle();
    // Lists the section headings first and the project titles after them, so the result shows
    // which groups exist and the order of the cards, but not which card is under which heading.
    // The container is looked up on each call, so groups rebuilt by a search are read afresh.
    const auto groupTitles = [&] {
        QStringList out;
        QWidget* groups = page->currentPanel()->findChild<QWidget*>(QStringLiteral("openGroups"));
        for (QLabel* l : groups->findChildren<QLabel*>())
            if (qobject_cast<ZentraStartSectionLabel*>(l)) out << l->text();
        for (auto* t : groups->findChildren<ZentraOpenProjectThumb*>()) out << t->item().title;
        return out;
    };
    EXPECT_EQ(groupTitles(), (QStringList{"TODAY", "EARLIER THIS WEEK", "Wellbeing Survey 2025 with a rather long file name",
                                          "Pilot survey", "Baseline", "Archive 2025", "Follow-up", "Teachers"}));
    auto* search = page->currentPanel()->findChild<QLineEdit*>(QStringLiteral("projectSearch"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search projects\u2026"));
    // The spaces and capitals are deliberate: the search has to trim its text and ignore case to
    // find both "Survey" and "survey".
    QTest::keyClicks(search, QStringLiteral(" SURVEY "));
    settle();
    EXPECT_EQ(search, page->currentPanel()->findChild<QLineEdit*>(QStringLiteral("projectSearch")));  // typing keeps the field
    // A heading left without matches disappears. Pilot survey is expected while TODAY is the only
    // heading, although its file is stamped the evening before.
    EXPECT_EQ(groupTitles(), (QStringList{"TODAY", "Wellbeing Survey 2025 with a rather long file name", "Pilot survey"}));
    search->setText(QStringLiteral("2025"));
    settle();
    EXPECT_EQ(groupTitles(), (QStringList{"TODAY", "EARLIER THIS WEEK", "Wellbeing Survey 2025 with a rather long file name", "Archive 2025"}));
    search->setText(QStringLiteral("nothing like it"));
    settle();
    EXPECT_NE(page->currentPanel()->findChild<QWidget*>(QStringLiteral("noMatchingProjects")), nullptr);
    EXPECT_TRUE(groupTitles().isEmpty());

    // "Open…" asks the state's open panel; a cancelled panel changes nothing.
    page->currentPanel()->findChild<QPushButton*>(QStringLiteral("browseButton"))->click();
    // The count is asserted before front() is read, because an empty list has no first element.
    ASSERT_EQ(fakes_.dialogs->shown.size(), 1);
    EXPECT_EQ(fakes_.dialogs->shown.front().title, QStringLiteral("Open Project"));
    EXPECT_TRUE(state_->dataset().headers.empty());

    // Clearing the field brings all six cards back. The thumbnails are fetched after settling,
    // since those from before the search may have been replaced.
    search->setText(QString());
    settle();
    auto thumbs = page->currentPanel()->findChildren<ZentraOpenProjectThumb*>();
    ASSERT_EQ(thumbs.size(), 6);
    thumbs[3]->click();  // Archive 2025
    settle();
    // Only Archive 2025 has 12500 rows, so this proves that the right file was loaded. Unlike the
    // sidebar buttons, a click on a thumbnail here opens the project.
    EXPECT_EQ(state_->dataset().rowCount(), 12500);
}

TEST_F(StartPageView, OpenProjectEmptyWithoutRecents) {
    auto page = makePage();
    page->setMode(ZentraStartMode::open);
    settle();
    // The same placeholder serves a search without matches and a list that is empty from the
    // start, so its text has to make sense in both cases.
    auto* empty = page->currentPanel()->findChild<QWidget*>(QStringLiteral("noMatchingProjects"));
    ASSERT_NE(empty, nullptr);
    QStringList all;
    for (QLabel* l : empty->findChildren<QLabel*>()) all << l->text();
    EXPECT_TRUE(all.contains(QStringLiteral("No matching projects")));
    EXPECT_TRUE(all.contains(QStringLiteral("Saved .vtq projects appear here after you open or save one.")));
    EXPECT_TRUE(page->currentPanel()->findChildren<ZentraStartSectionLabel*>().isEmpty());
}

TEST_F(StartPageView, PasteSheetFromTheClipboard) {
    // The clipboard is shared by the whole process, so the test puts its own text there before the
    // sheet is opened and reads it.
    QGuiApplication::clipboard()->setText(QStringLiteral("score,group"));
    auto page = makePage();
    page->setMode(ZentraStartMode::newProject);
    settle();
    page->currentPanel()->findChild<QAbstractButton*>(QStringLiteral("action_paste"))->click();
    settle();
    // A QPointer turns null when its widget is deleted. The later check can then accept a closed
    // sheet whether it was only hidden or already destroyed.
    QPointer<ZentraPasteDataSheet> sheet = page->pasteSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 520);
    EXPECT_GE(sheet->editor()->height(), 220);
    EXPECT_EQ(sheet->text(), QStringLiteral("score,group"));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("pasteHelp"))->text(),
              QStringLiteral("Copy rows from Excel, Google Sheets, or a web table, then paste here. Zentra detects commas or tabs."));
    EXPECT_TRUE(sheet->importButton()->isEnabled());
    // Text made up of spaces, tabs and line breaks counts as empty, so the import button goes off;
    // a single visible character turns it on again.
    sheet->editor()->setPlainText(QStringLiteral(" \n\t "));
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    sheet->editor()->setPlainText(QStringLiteral("x"));
    EXPECT_TRUE(sheet->importButton()->isEnabled());
    sheet->editor()->setPlainText(QStringLiteral("score,group"));
    sheet->importButton()->click();  // a header without rows
    settle();
    EXPECT_FALSE(sheet && sheet->isVisible());
    // The sheet closes even though the import failed, so the error has to be found on the state.
    // The optional is asserted first because the next line dereferences it.
    ASSERT_TRUE(state_->importError().has_value());
    EXPECT_TRUE(state_->importError()->startsWith(QStringLiteral("Could not import pasted data: ")));
    EXPECT_EQ(page->model().pastedDataText(), QStringLiteral("score,group"));  // kept after closing

    // Cancel keeps an edit; a new paste replaces it with the clipboard's text.
    QGuiApplication::clipboard()->setText(QStringLiteral("score\tgroup\n4\tA\n5\tB"));
    page->currentPanel()->findChild<QAbstractButton*>(QStringLiteral("action_paste"))->click();
    settle();
    sheet = page->pasteSheet();
    ASSERT_NE(sheet, nullptr);
    // The model still held the header-only text from the first attempt, so this shows that opening
    // the sheet again takes the clipboard instead.
    EXPECT_EQ(sheet->text(), QStringLiteral("score\tgroup\n4\tA\n5\tB"));
    sheet->importButton()->click();
    settle();
    EXPECT_EQ(state_->dataset().name, "Pasted data");
    // Three lines separated by tabs give one header and two data rows.
    EXPECT_EQ(state_->dataset().rowCount(), 2);
    EXPECT_EQ(state_->selection(), StudioScreen::instrumentMap);
}

TEST_F(StartPageView, NewProjectCardsAndTemplatesLandOnTheirScreens) {
    auto page = makePage();
    page->setMode(ZentraStartMode::newProject);
    settle();
    QWidget* panel = page->currentPanel();
    QStringList actions;
    for (auto* c : panel->findChildren<ZentraNewProjectActionCard*>()) actions << c->accessibleName();
    EXPECT_EQ(actions, (QStringList{"Blank spreadsheet", "Sample dataset", "Paste data", "Import from Veritrace"}));
    const auto cards = panel->findChildren<ZentraNewProjectActionCard*>();
    for (int i = 1; i < cards.size(); ++i) {  // one row of four equal columns
        EXPECT_EQ(cards[i]->y(), cards[0]->y());
        // Widths are whole pixels and the panel may not divide evenly by four, so a difference of
        // one pixel is allowed.
        EXPECT_NEAR(cards[i]->width(), cards[0]->width(), 1);
    }
    QStringList templates;
    for (auto* t : panel->findChildren<ZentraProjectTemplateCard*>()) templates << t->accessibleName();
    EXPECT_EQ(templates, (QStringList{"Descriptives", "Group comparison", "Regression", "Reliability"}));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("dropTitle"))->text(), QStringLiteral("Drop a dataset to start"));
    EXPECT_EQ(panel->findChild<QPushButton*>(QStringLiteral("dropButton"))->text(), QStringLiteral("Choose File\u2026"));
    panel->findChild<QPushButton*>(QStringLiteral("dropButton"))->click();
    // The button sends a command instead of opening a file panel itself. The size is asserted
    // first because back() on an empty vector is undefined.
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_.back().effect, ShellEffect::openImporter);

    panel->findChild<QAbstractButton*>(QStringLiteral("action_veritrace"))->click();
    settle();
    EXPECT_EQ(page->mode(), ZentraStartMode::veritrace);
    EXPECT_TRUE(fakes_.dialogs->shown.isEmpty());  // no file panel

    page->setMode(ZentraStartMode::newProject);
    settle();
    // The panel is asked for again after the mode changes; the pointer taken at the start may
    // belong to a panel that has been replaced.
    page->currentPanel()->findChild<QAbstractButton*>(QStringLiteral("template_compare"))->click();
    settle();
    EXPECT_TRUE(state_->isDatasetEditable());
    EXPECT_EQ(state_->selection(), StudioScreen::inferential);
}

// A drop of `mime` on the widget, as the platform delivers it.
bool dropOnZone(QWidget* target, QMimeData* mime) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST_F(StartPageView, ImportPanelCardsAndDropsOfLocalFilesOnly) {
    addProjects();
    auto page = makePage();
    page->setMode(ZentraStartMode::importData);
    settle();
    QWidget* panel = page->currentPanel();
    QStringList formats;
    for (auto* c : panel->findChildren<ZentraFormatBadgeCard*>()) formats << c->findChild<QLabel*>(QStringLiteral("badge"))->accessibleName();
    EXPECT_EQ(formats, (QStringList{"CSV", "TSV", "XLSX", "SAV", "DTA"}));
    // Every file type a card names is one the import reads and its file panel offers (no ".xls").
    QSet<QString> offered;
    // Takes the extension out of a file panel pattern, so "*.csv" yields "csv".
    const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    for (const QString& filter : importNameFilters())
        for (const auto& match : pattern.globalMatch(filter)) offered.insert(match.captured(1));
    // Matches an extension only at the start of the text or after a space, so ".csv" in a sentence
    // counts while the ending of a name such as "data.csv" does not.
    const QRegularExpression named(QStringLiteral("(?:^|\\s)\\.(\\w+)"));
    int checked = 0;
    for (auto* c : panel->findChildren<ZentraFormatBadgeCard*>()) {
        for (auto* label : c->findChildren<QLabel*>()) {
            for (const auto& match : named.globalMatch(label->text())) {
                EXPECT_TRUE(offered.contains(match.captured(1))) << label->text().toStdString();
                ++checked;
            }
        }
    }
    // Guards against an empty pass: if the labels stopped naming extensions, the loops above would
    // check nothing and still succeed.
    EXPECT_GE(checked, 5);
    QStringList tags, thumbs;
    for (auto* t : panel->findChildren<ZentraRecentImportThumb*>()) {
        thumbs << t->item().title;
        tags << t->findChild<QLabel*>(QStringLiteral("tagChip"))->text();
    }
    // Only the four newest of the six recent projects are shown here.
    EXPECT_EQ(thumbs, (QStringList{"Wellbeing Survey 2025 with a rather long file name", "Pilot survey", "Baseline", "Archive 2025"}));
    // The tags follow the stored import source: "csv" gives CSV, "xlsx" gives XLS, and the blank
    // Baseline falls to VTQ.
    EXPECT_EQ(tags, (QStringList{"CSV", "XLS", "VTQ", "CSV"}));

    auto* zone = panel->findChild<ZentraStartDropZone*>();
    ASSERT_NE(zone, nullptr);
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("score,group\n1,A"));
    // The text would be valid CSV, but the zone takes files, not text.
    EXPECT_FALSE(dropOnZone(zone, text.get()));
    auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl(QStringLiteral("https://example.org/data.csv"))});
    // The address ends in .csv yet is refused, because it does not point to a local file.
    EXPECT_FALSE(dropOnZone(zone, web.get()));

    // The inner block closes the file at its end, so its content is on disk before the drop leads
    // to it being read.
    const QString csv = fakes_.dir.filePath(QStringLiteral("drop.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("score,group\n4,A\n5,B\n6,A\n");
    }
    auto files = std::make_unique<QMimeData>();
    // Only the address of second.csv is given; the file is never created. An attempt to import it
    // as well could not go unnoticed as a second valid data set.
    files->setUrls({QUrl::fromLocalFile(csv), QUrl::fromLocalFile(fakes_.dir.filePath(QStringLiteral("second.csv")))});
    EXPECT_TRUE(dropOnZone(zone, files.get()));
    EXPECT_TRUE(state_->dataset().headers.empty());  // not inside the drop event
    // The import is queued by the drop and runs here, once the drop event has returned.
    settle();
    EXPECT_EQ(state_->dataset().rowCount(), 3);  // only the first file
    EXPECT_EQ(state_->selection(), StudioScreen::instrumentMap);
}

TEST_F(StartPageView, PackagePanelIsTheOrangeImportFlow) {
    addProjects();
    auto page = makePage();
    page->setMode(ZentraStartMode::veritrace);
    settle();
    QWidget* panel = page->currentPanel();
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("dropTitle"))->text(), QStringLiteral("Drag a Veritrace package here"));
    QStringList packages;
    for (auto* c : panel->findChildren<ZentraFormatBadgeCard*>()) packages << c->accessibleName();
    EXPECT_EQ(packages, (QStringList{"Veritrace model", "Tessel Studio field pack"}));
    // The cards have an upper width, so two of them do not stretch across the whole panel.
    for (auto* c : panel->findChildren<ZentraFormatBadgeCard*>()) EXPECT_LE(c->width(), 290);
    QStringList tags;
    for (auto* t : panel->findChildren<ZentraRecentImportThumb*>()) tags << t->findChild<QLabel*>(QStringLiteral("tagChip"))->text();
    // These tags ignore the import source, unlike those of the data import panel, where the same
    // projects read CSV, XLS, VTQ and CSV.
    EXPECT_EQ(tags, (QStringList{"ORDO", "ORDO", "ORDO", "ORDO"}));  // the same four projects, package flavour
    auto* button = panel->findChild<QPushButton*>(QStringLiteral("dropButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Continue\u2026"));
    button->click();
    ASSERT_EQ(commands_.size(), 1u);
    // The package button asks for the same effect as the file button of the new project panel.
    EXPECT_EQ(commands_.back().effect, ShellEffect::openImporter);
}

TEST_F(StartPageView, ScreenshotsOfEveryModeLightAndDark) {
    // The main window does not use the fixture's fake settings, so default QSettings are sent to a
    // temporary folder. Format and path are set before the first QSettings object is made, because
    // a path change does not reach existing ones.
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QSettings().clear();
    // Accepted before the window is built; the window is then expected to show the start page.
    AgreementFlag::instance().accept();
    addProjects();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // Set before the windows of this round are created, so they are built and painted with the
        // right colours from the start.
        QApplication::setPalette(Palette::widgetPalette(appearance));
        MainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        auto* page = w.findChild<ZentraStartPageView*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(w.currentPageName(), QStringLiteral("start"));
        for (ZentraStartMode mode : allCases<ZentraStartMode>()) {
            page->setMode(mode);
            settle();
            // Gives the event loop a little more time after settling before the window is
            // captured.
            QTest::qWait(20);
            zentra::test::writeScreenshot(w, QStringLiteral("start_%1_%2.png")
                             .arg(rawValue(mode), appearance == Appearance::light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
        // The page over a window state with recent projects: sidebar, thumbnails and tags.
        ZentraStartPageView withRecents(*state_, bus_);
        withRecents.resize(1320, 800);
        withRecents.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&withRecents));
        for (ZentraStartMode mode : {ZentraStartMode::open, ZentraStartMode::importData, ZentraStartMode::veritrace}) {
            withRecents.setMode(mode);
            settle();
            zentra::test::writeScreenshot(withRecents, QStringLiteral("start_%1_recents_%2.png")
                                       .arg(rawValue(mode), appearance == Appearance::light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }
    // The palette outlives this test, so the last round's dark colours are taken back for whatever
    // runs next in the same process.
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
}

}  // namespace
}  // namespace zentra
