// The overview, import and data preview screens as widgets over a real window state: what they
// show, what their buttons do, that the preview's tables read only the cells they paint, and
// (with ZENTRA_WRITE_SCREENSHOTS=<dir>) screenshots of the three screens in the window, light
// and dark.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/screens/data_preview/data_preview_view.h"
#include "app/screens/import_data/import_data_view.h"
#include "app/screens/overview/overview_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/screens/data_preview_table_model.h"
#include "app/state/studio_state.h"
#include "tests/app/state/state_test_support.h"

#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

namespace zentra {
namespace {

QString fixture(const char* name) { return QStringLiteral(ZENTRA_FIXTURES_DIR "/") + QString::fromLatin1(name); }

// Answers open and save panels from a script; an empty script answers "cancelled".
class ScriptedDialogs final : public FileDialogs {
public:
    // Used up from the front, one entry per panel. An entry may itself be nullopt, which cancels
    // that panel while later entries stay queued.
    std::deque<std::optional<QString>> answers;
    // Open and save panels write to the same list, in the order they were asked for, cancelled
    // ones included.
    QStringList titles;

    std::optional<QString> openFile(const QString& title, const QStringList&) override { return next(title); }
    std::optional<QString> saveFile(const QString& title, const QString&, const QStringList&) override { return next(title); }

private:
    std::optional<QString> next(const QString& title) {
        titles << title;
        if (answers.empty()) return std::nullopt;
        // Copied out before pop_front, which destroys the element that front refers to.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Collects the text of labels that are not hidden. isVisibleTo asks whether a label would show if
// the window did, so the result does not depend on the window being on screen.
QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root->window())) texts << label->text();
    }
    return texts;
}

// Unlike labelTexts this does not filter by visibility, so hidden buttons are listed too. The
// order is that of findChildren, which matters where a test compares the whole list.
QStringList buttonTexts(const QWidget* root) {
    QStringList texts;
    for (const QPushButton* button : root->findChildren<QPushButton*>()) texts << button->text();
    return texts;
}

class DataScreens : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs_ = std::make_shared<ScriptedDialogs>();
        StudioServices services;
        services.fileDialogs = dialogs_;
        state_ = std::make_unique<StudioState>(services);
    }

    // Shared with the state's services, so a test can queue answers after the state has been
    // built.
    std::shared_ptr<ScriptedDialogs> dialogs_;
    // Declared after dialogs_ and so destroyed before it. Views are locals of the test bodies and
    // are gone before the state they refer to.
    std::unique_ptr<StudioState> state_;
};

TEST_F(DataScreens, OverviewShowsCountsAndTheLatestFindingAsPlainText) {
    // The name contains markup on purpose: a label left to detect its format would render it in
    // bold and drop the tags.
    state_->dataset.set(testing::datasetOf({{"q1", {"1", "2"}}, {"q2", {"3", "4"}}}, "<b>Pilot</b>"));
    OverviewView view(*state_);
    view.resize(1000, 700);
    view.show();
    auto* title = view.findChild<QLabel*>(QStringLiteral("headerTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Pilot</b>"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.findChild<StudioCard*>(QStringLiteral("latestFindingCard")), nullptr);

    ReportItem finding;
    finding.title = QStringLiteral("Scale reliability");
    finding.apaSummary = QStringLiteral("Cronbach's α = .84");
    state_->addToReport(finding);
    // No refresh is requested between addToReport and this lookup, so the view has to build the
    // card in direct response to the state change.
    auto* card = view.findChild<StudioCard*>(QStringLiteral("latestFindingCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), QStringLiteral("Latest finding"));
    EXPECT_EQ(card->tag(), QStringLiteral("Report"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("latestFindingSummary"))->text(), finding.apaSummary);
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("1")));  // Findings tile
}

TEST_F(DataScreens, ImportScreenButtonsActOnTheState) {
    ImportDataView view(*state_);
    view.resize(1100, 800);
    view.show();
    // Compares the complete list in order, so adding, renaming or moving a button changes this
    // expectation. There is no export button yet, as no data has been loaded.
    EXPECT_EQ(buttonTexts(&view), (QStringList{"Create new dataset…", "Import Excel or CSV", "Reload sample", "Preview rows"}));
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("verdictLine")), nullptr);

    // The spy counts only signals emitted after it is created, so it has to exist before the
    // click.
    QSignalSpy create(&view, &ImportDataView::createDatasetRequested);
    view.findChild<QPushButton*>(QStringLiteral("action_createDataset"))->click();
    EXPECT_EQ(create.count(), 1);

    view.findChild<QPushButton*>(QStringLiteral("action_previewRows"))->click();
    EXPECT_EQ(state_->selection(), StudioScreen::dataPreview);

    view.findChild<QPushButton*>(QStringLiteral("action_reloadSample"))->click();
    EXPECT_GT(state_->dataset().columnCount(), 0);
    EXPECT_EQ(state_->selection(), StudioScreen::scalesReliability);
    EXPECT_TRUE(buttonTexts(&view).contains(QStringLiteral("Export CSV…")));

    // Cancelling the export panel is reported in red in place of the verdict.
    view.findChild<QPushButton*>(QStringLiteral("action_exportCSV"))->click();
    // The script is still empty here, so the save panel returns nullopt and the export ends as
    // cancelled.
    auto* error = view.findChild<QLabel*>(QStringLiteral("importErrorText"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Export cancelled."));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("verdictLine")), nullptr);

    // A successful export shows the "Saved" line.
    QTemporaryDir dir;
    // Queued before the click because the panel takes its answer while the click is being handled.
    dialogs_->answers.push_back(dir.filePath(QStringLiteral("out.csv")));
    // Clears the cancellation message left by the previous step, so the second export starts
    // without an error.
    state_->importError.set(std::nullopt);
    view.findChild<QPushButton*>(QStringLiteral("action_exportCSV"))->click();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
    auto* saved = view.findChild<EvidenceLine*>(QStringLiteral("savedLine"));
    ASSERT_NE(saved, nullptr);
    // The line names the file only, not the full path that the panel returned.
    EXPECT_EQ(saved->detailText(), QStringLiteral("Exported CSV to out.csv."));
}

TEST_F(DataScreens, PreviewShowsFirstRowsColumnsAndTheReadinessReport) {
    state_->importData(fixture("preview/readiness.csv"));
    ASSERT_FALSE(state_->importError().has_value());
    DataPreviewView view(*state_);
    view.resize(1100, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.isEditableMode());
    auto* card = view.findChild<StudioCard*>(QStringLiteral("importPreviewCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->tag(), QStringLiteral("6 rows, 5 columns"));
    QTableView* grid = view.previewTable();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 6);
    EXPECT_EQ(grid->model()->columnCount(), 5);
    EXPECT_EQ(grid->columnWidth(0), 132);
    EXPECT_FALSE(grid->verticalHeader()->isVisible());  // no row numbers in the preview
    // Sections count from 0, so this is the third column.
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("score 2"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("previewCaption"))->text(),
              QStringLiteral("Showing the first 6 rows and 5 columns."));
    auto* readiness = view.findChild<StudioCard*>(QStringLiteral("readinessCard"));
    ASSERT_NE(readiness, nullptr);
    EXPECT_EQ(readiness->tag(), QStringLiteral("2 warnings"));
    const auto structural = view.findChildren<EvidenceLine*>(QStringLiteral("structuralLine"));
    // Stops the test on a different count, since the next line indexes into the list.
    ASSERT_EQ(structural.size(), 2);
    EXPECT_EQ(structural[0]->titleText(), QStringLiteral("Duplicate header"));
    EXPECT_NE(view.findChild<QTableView*>(QStringLiteral("rowSummaryTable")), nullptr);
    auto* columns = view.findChild<QTableView*>(QStringLiteral("columnSummaryTable"));
    ASSERT_NE(columns, nullptr);
    // The summary has one row per data column, hence 5 here and not the 6 data rows.
    EXPECT_EQ(columns->model()->rowCount(), 5);
}

TEST_F(DataScreens, PreviewEmptyStateAndEditableMode) {
    DataPreviewView view(*state_);
    view.resize(1100, 900);
    view.show();
    // With no data there is no table at all, while the card around it stays and reports zero
    // counts.
    EXPECT_EQ(view.previewTable(), nullptr);
    EXPECT_EQ(view.findChild<StudioCard*>(QStringLiteral("importPreviewCard"))->tag(), QStringLiteral("0 rows, 0 columns"));
    QSignalSpy create(&view, &DataPreviewView::createDatasetRequested);
    view.findChild<QPushButton*>(QStringLiteral("createDatasetButton"))->click();
    EXPECT_EQ(create.count(), 1);
    view.findChild<QPushButton*>(QStringLiteral("importFileButton"))->click();
    EXPECT_EQ(state_->selection(), StudioScreen::importData);

    // The same view, already on screen, has to switch to editable mode and gain a table.
    state_->beginBlankDataset();
    EXPECT_TRUE(view.isEditableMode());
    ASSERT_NE(view.previewTable(), nullptr);
    EXPECT_EQ(view.previewTable()->model()->rowCount(), 20);
    auto* assign = view.findChild<QPushButton*>(QStringLiteral("assignRolesButton"));
    ASSERT_NE(assign, nullptr);
    EXPECT_TRUE(assign->isVisible());
    assign->click();
    EXPECT_EQ(state_->selection(), StudioScreen::instrumentMap);
    // A typed cell shows at once, without rebuilding the table.
    QTableView* before = view.previewTable();
    state_->updateDatasetCell(0, 0, QStringLiteral("42"));
    // Comparing pointers shows that the widget itself survived the edit; a replacement would lose
    // its scroll position and any open editor.
    EXPECT_EQ(view.previewTable(), before);
    EXPECT_EQ(before->model()->data(before->model()->index(0, 0)).toString(), QStringLiteral("42"));

    state_->importData(fixture("preview/readiness.csv"));
    EXPECT_FALSE(view.isEditableMode());
}

// A paint of the grid over 100,000 rows asks the model only for the cells on screen, at the top
// and after scrolling to the end. (The table's cost does not depend on the width either; twelve
// columns keep the sanitized test's memory small.)
TEST_F(DataScreens, LargeDataSetPaintsOnlyVisibleCells) {
    ImportedDataset big;
    for (int c = 0; c < 12; ++c) big.headers.push_back("v" + std::to_string(c + 1));
    big.setRows(std::vector<std::vector<std::string>>(100000, std::vector<std::string>(12, "3")));
    // Must come before the big data is set: in the other order the blank grid would replace it.
    state_->beginBlankDataset();
    state_->dataset.set(std::move(big));
    // The preview's table model without limits, as a plain table shows it (the editable screen
    // itself uses the spreadsheet grid, measured in its own tests).
    QTableView table;
    // setModel does not take ownership, so the table is also passed as the parent and deletes the
    // model with itself.
    table.setModel(new DataPreviewTableModel(*state_, {}, &table));
    table.resize(1100, 900);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QTableView* grid = &table;
    auto* model = qobject_cast<DataPreviewTableModel*>(grid->model());
    ASSERT_NE(model, nullptr);
    // The division drops a partly shown row, and after scrolling rows can be cut at both edges.
    // With a height of 875 and rows of 30 it gives 29, and adding 2 allows 31.
    const int visibleRows = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize() + 2;
    const int visibleColumns = grid->viewport()->width() / grid->horizontalHeader()->defaultSectionSize() + 2;
    for (const bool atEnd : {false, true}) {
        if (atEnd) {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
            // Lets the updates queued by scrolling run now, so they are not counted after the
            // reset below.
            QApplication::processEvents();
        }
        model->resetDisplayReads();
        // repaint paints before it returns, unlike update, so the counter holds the reads of this
        // one paint.
        grid->viewport()->repaint();
        // Guards the upper limit below, which would also hold if nothing had been painted.
        EXPECT_GT(model->displayReads(), 0);
        EXPECT_LE(model->displayReads(), visibleRows * visibleColumns) << (atEnd ? "at the end" : "at the top");
    }
    // rowAt gives -1 where there is no row, so this also fails if the bottom of the viewport is
    // empty. The last index is 99999; the margin keeps the check independent of row height.
    EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1) >= 99000, true);
}

// ---- The three screens in the window, with screenshots ----

class DataScreensInWindow : public ::testing::Test {
protected:
    // The format and path are set before any QSettings is created here, because setPath does not
    // affect existing objects. clear then empties the file in the temporary folder and not the
    // user's own settings.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        AgreementFlag::instance().accept();
    }
    // The palette belongs to the application, not to a window, so the dark one would otherwise
    // carry over into later tests. This also runs when an assertion ends the test early.
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    QTemporaryDir dir_;
};

TEST_F(DataScreensInWindow, ScreensInTheWindowLightAndDark) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // Set before the window is built, so its widgets are created with the right palette.
        QApplication::setPalette(Palette::widgetPalette(appearance));
        // Keeps the two passes from overwriting each other: "data_preview" becomes
        // data_preview_light.png and then data_preview_dark.png.
        const QString suffix = appearance == Appearance::light ? QStringLiteral("_light.png") : QStringLiteral("_dark.png");
        MainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Owned by this pass's window, so the reference must not outlive the loop body.
        StudioState& state = *w.state();
        state.importData(fixture("preview/readiness.csv"));
        ASSERT_FALSE(state.importError().has_value());

        w.bus().navigate(QStringLiteral("dataPreview"));
        ASSERT_NE(w.findChild<DataPreviewView*>(), nullptr);
        // Runs the event loop briefly so that pending layout and painting can finish before the
        // picture is taken.
        QTest::qWait(30);
        zentra::test::writeScreenshot(w, QStringLiteral("data_preview") + suffix);

        w.bus().navigate(QStringLiteral("importData"));
        ASSERT_NE(w.findChild<ImportDataView*>(), nullptr);
        QTest::qWait(30);
        zentra::test::writeScreenshot(w, QStringLiteral("import_data") + suffix);
        // The screen's own picker is the window's import entry, the same one the menus open.
        EXPECT_FALSE(w.isImporterRequested());
        w.findChild<QPushButton*>(QStringLiteral("action_importFile"))->click();
        EXPECT_TRUE(w.isImporterRequested());

        ReportItem finding;
        finding.title = QStringLiteral("Scale reliability: Wellbeing");
        finding.apaSummary = QStringLiteral("The five wellbeing items showed good internal consistency, Cronbach's α = .84, "
                                            "95% CI [.79, .88].");
        state.addToReport(finding);
        w.bus().navigate(QStringLiteral("overview"));
        ASSERT_NE(w.findChild<OverviewView*>(), nullptr);
        QTest::qWait(30);
        zentra::test::writeScreenshot(w, QStringLiteral("overview") + suffix);

        // With nothing unsaved and nothing staged, a blank grid replaces the data without a question.
        state.clearReport();
        // Comes after the import, the added finding and clearReport, so that none of them still
        // counts as unsaved when the blank dataset is requested.
        state.markWorkSaved();
        w.bus().action(QStringLiteral("createDataset"));
        EXPECT_EQ(state.selection(), StudioScreen::dataPreview);
        QTest::qWait(30);
        zentra::test::writeScreenshot(w, QStringLiteral("data_preview_editable") + suffix);
    }
}

}  // namespace
}  // namespace zentra
