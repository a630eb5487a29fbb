// The editable spreadsheet grid and its table inspector as widgets: typing names and values,
// header repair however an edit ends, growth, removal and undo through the inspector, saving,
// the read-only guard, how many cells a paint of a 100,000-row data set reads, and screenshots
// of the window with both (written when ZENTRA_WRITE_SCREENSHOTS names a folder).
#include "tests/support/dataset_rows.h"
#include "app/kit/palette.h"
#include "app/screens/data_preview/dataset_spreadsheet_view.h"
#include "app/screens/data_preview/dataset_table_inspector.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/screens/screen_registry.h"
#include "app/state/screens/dataset_grid_model.h"
#include "app/state/studio_state.h"

#include "../state/project_test_support.h"
#include "../state/state_test_support.h"

#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <iostream>
#include <memory>

namespace zentra {
namespace {

using zentra::testing::FakeDialogs;
using zentra::testing::FakeSettings;

// Returns a copy, so what a test compares is the names as they stood at the call, even if a later
// edit changes the state.
std::vector<std::string> headersOf(const StudioState& state) { return state.dataset().headers; }

}  // namespace

// Outside the anonymous namespace: the test programs are unity builds.
struct Grid : ::testing::Test {
    // Shared with the state's services: a test queues a file path in `answers` before a save or
    // export and reads from `shown` how many dialogs were opened.
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    // The widgets are locals of each test body and refer to this state, so they are destroyed
    // before the fixture releases it.
    std::unique_ptr<StudioState> state;
    QTemporaryDir dir;

    // The palette belongs to the whole application and the screenshot test changes it, so each
    // test starts by setting the light one. The tests count on the 20 by 10 blank data set made
    // here and on its names "Var1" to "Var10".
    void SetUp() override {
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        StudioServices services;
        services.fileDialogs = dialogs;
        services.settings = std::make_shared<FakeSettings>();
        state = std::make_unique<StudioState>(services);
        state->createBlankDataset(QStringLiteral("Pilot"), 20, 10);
    }
};

namespace {

// The grid and something else to click, in one window.
struct GridWindow {
    // Owns the layout, the view and the line edit as Qt children, so the two raw pointers below
    // are valid only while this object lives.
    QWidget window;
    DatasetSpreadsheetView* view;
    QLineEdit* elsewhere;
    explicit GridWindow(StudioState& state) {
        auto* layout = new QVBoxLayout(&window);
        view = new DatasetSpreadsheetView(state, &window);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(view, 1);
        layout->addWidget(elsewhere);
        window.resize(900, 600);
        window.show();
        // Keyboard focus goes to a widget only in an active window, and the tests that end an edit
        // by moving the focus depend on that.
        window.activateWindow();
        // This is an EXPECT because the ASSERT macros return from the function with a value-less
        // return, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

enum class EndBy { returnKey, tabKey, downKey, focusLoss };

// Opens the name field of `column`, replaces its text and ends the edit in the way `end` asks. A
// failed ASSERT in here leaves only this helper; the calling test goes on, and its own checks then
// fail as well.
void typeHeader(GridWindow& w, int column, const QString& text, EndBy end) {
    w.view->editHeader(column);
    QLineEdit* editor = w.view->headerEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // keyClicks sends nothing for an empty string, so a blank name is made by deleting the
    // selected text with Backspace.
    if (text.isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
    else QTest::keyClicks(editor, text);
    switch (end) {
    case EndBy::returnKey: QTest::keyClick(editor, Qt::Key_Return); break;
    case EndBy::tabKey: QTest::keyClick(editor, Qt::Key_Tab); break;
    case EndBy::downKey: QTest::keyClick(editor, Qt::Key_Down); break;
    case EndBy::focusLoss: w.elsewhere->setFocus(); break;
    }
    // Lets whatever the end of the edit left for the event loop run, so the caller reads the
    // repaired names rather than those still being settled.
    QCoreApplication::processEvents();
}

}  // namespace

// The title must follow the state without the view being rebuilt, and the default section sizes
// are pinned here because the large data set test works out its visible cells from the same 28 and
// 104 pixels.
TEST_F(Grid, TitleFollowsTheDataSetNameAsPlainText) {
    GridWindow w(*state);
    EXPECT_EQ(w.view->titleText(), QStringLiteral("Pilot"));
    auto* title = w.view->findChild<QLabel*>(QStringLiteral("gridTitle"));
    ASSERT_NE(title, nullptr);
    // A QLabel left on its automatic format would render the tags of "<b>Wave 2</b>" as bold text
    // instead of showing them.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    state->updateDatasetName(QStringLiteral("<b>Wave 2</b>"));
    EXPECT_EQ(w.view->titleText(), QStringLiteral("<b>Wave 2</b>"));
    EXPECT_EQ(w.view->table()->model()->rowCount(), 20);
    EXPECT_EQ(w.view->table()->verticalHeader()->sectionSize(0), 28);
    EXPECT_EQ(w.view->table()->horizontalHeader()->sectionSize(0), 104);
    EXPECT_EQ(w.view->table()->horizontalHeader()->height(), 56);
}

// However a name edit ends, a repeated name is numbered and a blank one named after its place.
TEST_F(Grid, HeaderRepairWhateverEndsTheEdit) {
    for (EndBy end : {EndBy::returnKey, EndBy::tabKey, EndBy::downKey, EndBy::focusLoss}) {
        // Each way of ending starts from fresh names; otherwise the names repaired in the round
        // before would already be there and prove nothing.
        state->createBlankDataset(QStringLiteral("Pilot"), 3, 3);
        GridWindow w(*state);
        typeHeader(w, 0, QStringLiteral("Age"), end);
        typeHeader(w, 1, QStringLiteral("Age"), end);
        typeHeader(w, 2, QString(), end);
        // Column 0 keeps "Age", column 1 repeats it and gets the number 2, and column 2 is emptied
        // and takes its one-based place, 3. The value printed on failure is the position in EndBy,
        // so 1 means the Tab key.
        EXPECT_EQ(headersOf(*state), (std::vector<std::string>{"Age", "Age 2", "Column 3"})) << static_cast<int>(end);
        // The variable record carries its own copy of the name, which has to change together with
        // the header.
        EXPECT_EQ(state->dataset().variables[1].name, "Age 2");
    }
}

TEST_F(Grid, HeaderKeysWhileTyping) {
    GridWindow w(*state);
    w.view->editHeader(0);
    QLineEdit* editor = w.view->headerEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("  Score "));
    EXPECT_EQ(headersOf(*state)[0], "  Score ");  // stored as typed while the field is open
    QTest::keyClick(editor, Qt::Key_Tab);          // ... trimmed when it closes; Tab opens the next name
    EXPECT_EQ(headersOf(*state)[0], "Score");
    // Fetched again because Tab has closed the first field and opened the one of the next column;
    // the earlier pointer must not be used any more.
    editor = w.view->headerEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Var2"));
    QTest::keyClicks(editor, QStringLiteral("Zed"));
    QTest::keyClick(editor, Qt::Key_Escape);  // Escape gives the name back
    EXPECT_EQ(headersOf(*state)[1], "Var2");
    EXPECT_EQ(w.view->headerEditor(), nullptr);
}

TEST_F(Grid, TypingACellPadsItsRowAndReturnMovesDown) {
    // Row 1 is cut to 3 cells, so column 6, typed into below, does not exist in it yet.
    state->dataset.edit([](ImportedDataset& data) { zentra::testing::editRows(data, [](auto& rows) { rows[1].resize(3); }); });
    GridWindow w(*state);
    GridTableView* table = w.view->table();
    table->setFocus();
    table->setCurrentIndex(table->model()->index(1, 6));
    // The first key both opens the editor and becomes its first character; the ".5" typed next
    // completes it to "7.5".
    QTest::keyClick(table, Qt::Key_7);
    QLineEdit* editor = table->findChild<QLineEdit*>(QStringLiteral("cellEditor"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral(".5"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on the next turn of the event loop
    // Writing to column 6 fills the row up from 3 cells to the full 10, not just to the 7 that the
    // new value needs.
    ASSERT_EQ(state->dataset().rowWidth(1), 10);
    EXPECT_EQ(state->dataset().cell(1, 6), "7.5");
    EXPECT_EQ(table->currentIndex().row(), 2);
    // The column was blank before, so a summary here shows that the variable was worked out again
    // from the new value.
    EXPECT_TRUE(state->dataset().variables[6].numericSummary.has_value());

    // Up from the first data row opens the name above it.
    table->setCurrentIndex(table->model()->index(0, 4));
    QTest::keyClick(table, Qt::Key_Up);
    ASSERT_NE(w.view->headerEditor(), nullptr);
    EXPECT_EQ(w.view->headerEditor()->text(), QStringLiteral("Var5"));
}

// Tries both ways into an edit, a key pressed on the current cell and a direct call for the header
// field, and then checks that the stored value is untouched.
TEST_F(Grid, AReadOnlyDataSetCannotBeTypedInto) {
    state->adoptDataset(zentra::testing::datasetOf({{"A", {"1", "2"}}, {"B", {"x", "y"}}}), QStringLiteral("Imported."),
                        StudioScreen::dataPreview, false);
    GridWindow w(*state);
    GridTableView* table = w.view->table();
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_9);
    // The typing test finds its editor under this same object name, so a null result here means
    // that none was opened.
    EXPECT_EQ(table->findChild<QLineEdit*>(QStringLiteral("cellEditor")), nullptr);
    w.view->editHeader(0);
    EXPECT_EQ(w.view->headerEditor(), nullptr);
    EXPECT_EQ(state->dataset().cell(0, 0), "1");
}

TEST_F(Grid, InspectorStepsRowsAndUndoesARemoval) {
    // Marks the last row, so that the undo below can be told apart from simply adding a blank row
    // back.
    state->updateDatasetCell(19, 0, QStringLiteral("last"));
    DatasetTableInspector inspector(*state);
    inspector.show();
    QSpinBox* rows = inspector.rowsStepper();
    EXPECT_EQ(rows->value(), 20);
    EXPECT_EQ(rows->minimum(), 1);
    EXPECT_EQ(rows->maximum(), 10000);
    EXPECT_EQ(inspector.columnsStepper()->value(), 10);
    EXPECT_EQ(inspector.columnsStepper()->maximum(), 200);
    EXPECT_FALSE(inspector.undoButton()->isVisibleTo(&inspector));

    // Stepping from 20 to 19 removes the marked row through the same path as a user's click, which
    // is what makes the undo button appear.
    rows->stepDown();
    EXPECT_EQ(state->dataset().rowCount(), 19);
    ASSERT_TRUE(inspector.undoButton()->isVisibleTo(&inspector));
    EXPECT_EQ(inspector.undoButton()->text(), QStringLiteral("Undo the removal of 1 row(s)"));
    inspector.undoButton()->click();
    EXPECT_EQ(state->dataset().rowCount(), 20);
    EXPECT_EQ(state->dataset().cell(19, 0), "last");
    EXPECT_EQ(rows->value(), 20);
    EXPECT_FALSE(inspector.undoButton()->isVisibleTo(&inspector));

    // Goes from 10 to 8 columns in one change, so the undo text has to count 2 and not one removal
    // per step.
    inspector.columnsStepper()->setValue(8);
    EXPECT_EQ(inspector.undoButton()->text(), QStringLiteral("Undo the removal of 2 column(s)"));

    // At the limits the steppers stop.
    state->setDatasetRowCount(1);
    // The count was set through the state, not the stepper, so this also needs the stepper to have
    // followed it down to its minimum of 1.
    rows->stepDown();
    EXPECT_EQ(state->dataset().rowCount(), 1);
    state->setDatasetRowCount(10000);
    rows->stepUp();
    EXPECT_EQ(state->dataset().rowCount(), 10000);
    // At the maximum the add button has to be disabled too, since it is a second way to grow the
    // table past 10000 rows.
    EXPECT_FALSE(inspector.addRowButton()->isEnabled());
}

TEST_F(Grid, InspectorAddsRowsAndColumnsAndRebuildsNameFields) {
    GridWindow w(*state);
    DatasetTableInspector inspector(*state);
    inspector.show();
    ASSERT_EQ(inspector.nameFields().size(), 10u);
    QLineEdit* firstField = inspector.nameFields()[0];
    // The object name holds the column index and the column count, so adding one column turns
    // "var-0-10" into "var-0-11" even for the first field.
    EXPECT_EQ(firstField->parentWidget()->objectName(), QStringLiteral("var-0-10"));

    inspector.addRowButton()->click();
    EXPECT_EQ(state->transformationLog().back(), QStringLiteral("Added row 21."));
    EXPECT_EQ(w.view->table()->model()->rowCount(), 21);
    inspector.addColumnButton()->click();
    EXPECT_EQ(state->transformationLog().back(), QStringLiteral("Added column \"Var11\"."));
    EXPECT_EQ(w.view->table()->model()->columnCount(), 11);
    QCoreApplication::processEvents();  // the name fields are made anew once the count settles
    ASSERT_EQ(inspector.nameFields().size(), 11u);
    EXPECT_EQ(inspector.nameFields()[0]->parentWidget()->objectName(), QStringLiteral("var-0-11"));
    // The old field may be gone by now, so `firstField` is only compared as an address and never
    // dereferenced.
    EXPECT_NE(inspector.nameFields()[0], firstField);  // every field made anew
    EXPECT_EQ(inspector.nameFields()[10]->text(), QStringLiteral("Var11"));
}

// The name fields and the grid's header cells edit the same names.
TEST_F(Grid, InspectorNameFieldsAndGridAgree) {
    GridWindow w(*state);
    // Placed inside the grid's window rather than shown by itself, so that focus can move between
    // its fields, the grid and `elsewhere`. The window owns it.
    auto* inspector = new DatasetTableInspector(*state, &w.window);
    w.window.layout()->addWidget(inspector);
    QCoreApplication::processEvents();
    QLineEdit* a = inspector->nameFields()[0];
    QLineEdit* b = inspector->nameFields()[1];
    a->setFocus();
    a->selectAll();
    QTest::keyClicks(a, QStringLiteral("Age"));
    // Read before the edit has ended: the grid's header follows each typed key, while the repair
    // of repeated names waits until the field is left or Return is pressed.
    EXPECT_EQ(w.view->table()->model()->headerData(0, Qt::Horizontal, DatasetGridModel::HeaderNameRole).toString(),
              QStringLiteral("Age"));
    b->setFocus();
    b->selectAll();
    QTest::keyClicks(b, QStringLiteral("Age"));
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(headersOf(*state)[1], "Age 2");
    EXPECT_EQ(b->text(), QStringLiteral("Age 2"));
    // Leaving a typed-in field repairs the names too.
    a->setFocus();
    a->selectAll();
    QTest::keyClicks(a, QStringLiteral("Age 2"));
    w.elsewhere->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(headersOf(*state)[0], "Age 2");
    // The repair favours the column further left, not the older name: column 0 has just been given
    // "Age 2" and keeps it, while column 1, which already had that name, is numbered again and
    // becomes "Age 2 2".
    EXPECT_EQ(headersOf(*state)[1], "Age 2 2");

    // The other direction: a name edited in the grid's header has to show in the inspector's
    // field.
    typeHeader(w, 2, QStringLiteral("Gender"), EndBy::returnKey);
    EXPECT_EQ(inspector->nameFields()[2]->text(), QStringLiteral("Gender"));
}

// Spaces between words survive typing; the stored name is trimmed, and shown so once the field
// is left; an emptied field stores and shows "Untitled dataset".
TEST_F(Grid, TableNameField) {
    GridWindow w(*state);
    auto* inspector = new DatasetTableInspector(*state, &w.window);
    w.window.layout()->addWidget(inspector);
    QCoreApplication::processEvents();
    QLineEdit* name = inspector->tableNameField();
    EXPECT_EQ(name->text(), QStringLiteral("Pilot"));
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Dataset name"));
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral(" Wave two "));
    EXPECT_EQ(name->text(), QStringLiteral(" Wave two "));
    // While the field is open its text and the stored name differ on purpose: the field keeps the
    // outer spaces, but the state and the grid title already have the trimmed name.
    EXPECT_EQ(state->dataset().name, "Wave two");
    EXPECT_EQ(w.view->titleText(), QStringLiteral("Wave two"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text(), QStringLiteral("Wave two"));

    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // The default name is stored as soon as the field is empty; the field itself shows it only
    // after the focus has moved away, as checked below.
    EXPECT_EQ(state->dataset().name, "Untitled dataset");
    w.elsewhere->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(name->text(), QStringLiteral("Untitled dataset"));
}

// The order matters: one cancelled export, a first save, a repeated save and then a real export,
// with `shown` counting the dialogs along the way.
TEST_F(Grid, SaveAndExportFromTheInspector) {
    DatasetTableInspector inspector(*state);
    inspector.show();
    EXPECT_EQ(inspector.savedLine(), nullptr);

    // A cancelled export reports through the window's alert and leaves the saved line alone.
    inspector.exportButton()->click();
    EXPECT_EQ(state->importError(), QStringLiteral("Export cancelled."));
    EXPECT_EQ(inspector.savedLine(), nullptr);

    // No answer was queued for the export above, which is why it ended as cancelled. This path
    // answers the next dialog.
    dialogs->answers.push_back(dir.filePath(QStringLiteral("pilot.vtq")));
    inspector.saveButton()->click();
    // One dialog for the cancelled export and one for this save make 2; the repeated save below
    // must leave the count there.
    EXPECT_EQ(dialogs->shown.size(), 2);
    ASSERT_NE(inspector.savedLine(), nullptr);
    EXPECT_EQ(inspector.savedLine()->accessibleDescription(), QStringLiteral("Saved pilot.vtq."));
    inspector.saveButton()->click();  // the second save writes to the same file without asking
    EXPECT_EQ(dialogs->shown.size(), 2);

    dialogs->answers.push_back(dir.filePath(QStringLiteral("pilot.csv")));
    inspector.exportButton()->click();
    // The line is looked up again after each action, as the pointer from the save need not still
    // be the one on display.
    ASSERT_NE(inspector.savedLine(), nullptr);
    EXPECT_EQ(inspector.savedLine()->accessibleDescription(), QStringLiteral("Exported CSV to pilot.csv."));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("pilot.csv"))));
}

// ---- A large data set: only what is on screen is read ----

namespace {

// Stands in for the grid's model and counts the reads made by the view, passing each on unchanged,
// so what is measured is the real painting.
class CountingModel final : public DatasetGridModel {
public:
    using DatasetGridModel::DatasetGridModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // Counts a call for any role, not once per cell. A paint that asked for several roles per
        // cell would therefore break the limit of one call per visible cell.
        ++dataCalls;
        return DatasetGridModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        ++headerCalls;
        return DatasetGridModel::headerData(section, orientation, role);
    }
    // Mutable because the overrides that count are const.
    mutable std::int64_t dataCalls = 0;
    mutable std::int64_t headerCalls = 0;
};

// Builds a data set with names and cells but no variable records. Each cell is worked out from its
// position, for example row 2, column 5 gives (14 + 15) % 97 = 29, so the contents are the same on
// every run.
ImportedDataset wideAndLong(int rows, int columns) {
    ImportedDataset data;
    data.name = "Panel";
    for (int c = 0; c < columns; ++c) data.headers.push_back("V" + std::to_string(c + 1));
    std::vector<std::vector<std::string>> lists(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        auto& cells = lists[static_cast<size_t>(r)];
        cells.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) cells.push_back(std::to_string((r * 7 + c * 3) % 97));
    }
    data.setRows(lists);
    return data;
}

}  // namespace

TEST_F(Grid, A100000RowDataSetReadsOnlyTheVisibleCellsPerPaint) {
    constexpr int kRows = 100000;
    constexpr int kColumns = 50;
    // Installed as it stands (no variable records): the grid reads cells only, and what adopting a
    // data set costs the state is measured with the state.
    state->dataset.set(wideAndLong(kRows, kColumns));
    state->isDatasetEditable.set(true);
    // Kept as a pointer here so that the counters can be reset and read after the view has been
    // given the model.
    auto* model = new CountingModel(*state);

    QElapsedTimer timer;
    timer.start();
    DatasetSpreadsheetView view(*state, nullptr, model);
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    const qint64 openMs = timer.elapsed();

    GridTableView* table = view.table();
    QWidget* viewport = table->viewport();
    // The 2 extra rows allow for the ones cut off at the top and bottom edges: a viewport 700
    // pixels high gives 700 / 28 + 2 = 27. The columns are treated alike with their width of 104.
    const int visibleRows = viewport->height() / 28 + 2;
    const int visibleColumns = viewport->width() / 104 + 2;
    const std::int64_t visibleCells = static_cast<std::int64_t>(visibleRows) * visibleColumns;
    const std::int64_t openCalls = model->dataCalls;
    // Opening reads a few screens' worth at most, never the table.
    EXPECT_LE(openCalls, 4 * visibleCells);

    model->dataCalls = 0;
    model->headerCalls = 0;
    // repaint() paints at once, unlike update(), so the count is complete when the next line reads
    // it.
    viewport->repaint();
    const std::int64_t topCalls = model->dataCalls;
    // Guards the upper limits: a viewport that was not painted at all would read nothing and pass
    // them.
    EXPECT_GT(topCalls, 0);
    EXPECT_LE(topCalls, visibleCells);

    timer.restart();
    table->scrollToBottom();
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    // Reset after the scrolling, so the count covers the paint alone, although the timer also
    // includes the scrolling.
    model->dataCalls = 0;
    model->headerCalls = 0;
    viewport->repaint();
    // The two headers are widgets with viewports of their own, which a repaint of the table's
    // viewport does not reach.
    table->verticalHeader()->viewport()->repaint();
    table->horizontalHeader()->viewport()->repaint();
    const qint64 scrollMs = timer.elapsed();
    const std::int64_t endCalls = model->dataCalls;
    EXPECT_LE(endCalls, visibleCells);
    EXPECT_LE(model->headerCalls, 4 * (visibleRows + visibleColumns));
    // Proves that the paint just counted really was at the far corner: 2 pixels in from the bottom
    // and right edges lie the last row and the last column.
    EXPECT_EQ(table->rowAt(viewport->height() - 2), kRows - 1);
    EXPECT_EQ(table->columnAt(viewport->width() - 2), kColumns - 1);

    // Page by page through the whole data set: each page reads only its own cells.
    model->dataCalls = 0;
    timer.restart();
    int pages = 0;
    QScrollBar* bar = table->verticalScrollBar();
    // Steps by a fortieth of the range, rounded down. With a maximum of 99975 the step is 2499 and
    // the values run from 0 to 99960, which makes 41 pages. The range must be at least 40, as a
    // step of 0 would never end the loop.
    for (int value = 0; value <= bar->maximum(); value += bar->maximum() / 40, ++pages) {
        bar->setValue(value);
        viewport->repaint();
    }
    const qint64 pagesMs = timer.elapsed();
    EXPECT_LE(model->dataCalls, static_cast<std::int64_t>(pages) * visibleCells);

    // Each arg() fills the lowest numbered place still open, so the calls have to stay in the
    // order of %1 to %13. The times are only reported; the test's limits are all on the call
    // counts, which do not depend on the machine's speed.
    const QString figures =
        QStringLiteral("%1 x %2 data set, viewport %3 x %4 px (%5 cells visible): open %6 ms with %7 data() calls; "
                       "paint at top %8 calls; scroll to end and paint %9 ms with %10 calls; %11 pages %12 ms, "
                       "%13 calls per page")
            .arg(kRows)
            .arg(kColumns)
            .arg(viewport->width())
            .arg(viewport->height())
            .arg(visibleCells)
            .arg(openMs)
            .arg(openCalls)
            .arg(topCalls)
            .arg(scrollMs)
            .arg(endCalls)
            .arg(pages)
            .arg(pagesMs)
            .arg(model->dataCalls / std::max(pages, 1));
    RecordProperty("figures", figures.toStdString());
    std::cout << "[ figures  ] " << figures.toStdString() << std::endl;
}

// ---- Screenshots: the window on the data preview screen with the grid and its inspector ----

namespace {

// Fills a state with a small, believable survey for the pictures: nine complete or partly blank
// rows and blank rows below them.
void fillPilot(StudioState& state) {
    const QStringList headers{QStringLiteral("Participant"), QStringLiteral("Age"),  QStringLiteral("Gender"),
                              QStringLiteral("Group"),       QStringLiteral("Q1"),   QStringLiteral("Q2"),
                              QStringLiteral("Q3"),          QStringLiteral("Score")};
    state.createBlankDataset(QStringLiteral("Pilot wellbeing survey"), 20, headers.size(), headers);
    // The cells follow the order of `headers`, and the loops below repeat the sizes 9 and 8, so a
    // new row or column has to be added there too. Score is the sum of Q1 to Q3, as in 4 + 5 + 3 =
    // 12 for P01; P07 has no Q3 and so no score.
    const char* rows[][8] = {
        {"P01", "34", "Female", "Control", "4", "5", "3", "12"}, {"P02", "29", "Male", "Treatment", "3", "4", "4", "11"},
        {"P03", "41", "Female", "Treatment", "5", "5", "4", "14"}, {"P04", "38", "Non-binary", "Control", "2", "3", "3", "8"},
        {"P05", "25", "Male", "Control", "4", "4", "5", "13"},    {"P06", "47", "Female", "Treatment", "5", "4", "5", "14"},
        {"P07", "31", "Male", "Treatment", "3", "3", "", ""},    {"P08", "36", "Female", "Control", "4", "5", "4", "13"},
        {"P09", "52", "Female", "Treatment", "5", "5", "5", "15"}};
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 8; ++c) state.updateDatasetCell(r, c, QString::fromUtf8(rows[r][c]));
    }
    // Takes away two of the 20 rows, both blank, as only the first nine were filled.
    state.setDatasetRowCount(18);
    // Set directly, so the pictures show a saved line without a file being written.
    state.saveStatusMessage.set(QStringLiteral("Saved Pilot wellbeing survey.vtq."));
}

}  // namespace

TEST_F(Grid, ScreenshotsLightAndDark) {
    QTemporaryDir settingsDir;
    // The format and path must be set before the first QSettings object is made, so that the test
    // clears and writes an INI file in its temporary folder and not the user's own settings.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QSettings().clear();
    AgreementFlag::instance().accept();
    // The data preview screen hosts the grid; until its own entry is registered, host it here.
    ScreenRegistry& registry = ScreenRegistry::shared();
    if (!registry.find(StudioScreen::dataPreview) || !registry.find(StudioScreen::dataPreview)->content) {
        // The registry is shared, so this entry stays in place after the test; it is added only
        // when there is no entry or the entry has no content.
        registry.add(StudioScreen::dataPreview, ScreenEntry{[](const ScreenContext& c) -> QWidget* {
                                                                auto* page = new QWidget();
                                                                auto* layout = new QVBoxLayout(page);
                                                                layout->setContentsMargins(28, 24, 28, 24);
                                                                layout->addWidget(new DatasetSpreadsheetView(c.state, page));
                                                                return page;
                                                            },
                                                            {},
                                                            {}});
    }
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // Set before the window is built, so its widgets start out in the appearance being
        // pictured.
        QApplication::setPalette(Palette::widgetPalette(appearance));
        MainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The main window has a state of its own, so the fixture's `state` plays no part in the
        // pictures.
        fillPilot(*w.state());
        w.bus().navigate(QStringLiteral("dataPreview"));
        // Gives the event loop time to switch the screen and the inspector before both are looked
        // up.
        QTest::qWait(50);
        EXPECT_EQ(w.inspector()->currentContent(), InspectorContent::tableInspector);
        auto* inspector = w.findChild<DatasetTableInspector*>();
        ASSERT_NE(inspector, nullptr);
        EXPECT_TRUE(inspector->isVisible());
        auto* grid = w.findChild<DatasetSpreadsheetView*>();
        ASSERT_NE(grid, nullptr);
        grid->table()->setFocus();
        // Picks the age of P03, so that the picture shows a current cell in a grid that has the
        // focus.
        grid->table()->setCurrentIndex(grid->table()->model()->index(2, 1));
        QTest::qWait(20);
        zentra::test::writeScreenshot(w, appearance == Appearance::light ? "data_grid_light.png" : "data_grid_dark.png");
    }
    // Puts the application-wide palette back, so that whatever runs next does not start in dark.
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
}

}  // namespace zentra
