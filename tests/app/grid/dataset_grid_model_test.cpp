// The grid's table model and the table inspector's view data, over a real window state: what the
// grid shows of short rows, how edits reach the state, how shape changes are announced to views,
// header repair, and the inspector's counts, name rows, undo label and saved line.
#include "tests/support/dataset_rows.h"
#include "app/state/screens/dataset_grid_model.h"
#include "app/state/screens/table_inspector_presenter.h"
#include "app/state/studio_state.h"

#include "../state/project_test_support.h"
#include "../state/state_test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace zentra;

namespace {

// Checks that a spreadsheet-like table model and a side panel's view data both follow one shared
// window state. Edits go in either through the model or directly on the state; the tests then read
// the result back from the data set, the model's cells and headers, or its signals. The model
// stays attached to the state and announces changes as they happen, whereas the presenter returns
// a snapshot that has to be built again after a change. Several tests depend on the order of
// edits, because a removal leaves an undo copy that later edits discard.
std::vector<std::string> headersOf(const StudioState& state) { return state.dataset().headers; }

}  // namespace

// Outside the anonymous namespace: the test programs are unity builds.
struct GridModel : ::testing::Test {
    // Declared before the model, which is constructed from it: members are built in this order and
    // destroyed in reverse, so the state outlives the model.
    StudioState state;
    DatasetGridModel model{state};
    // The model already exists when the data set is created, so each test also relies on it
    // picking up a data set that arrives later.
    void SetUp() override { state.createBlankDataset(QStringLiteral("Pilot"), 20, 10); }
};

TEST(ColumnLetter, BijectiveBase26) {
    // The cases sit on both sides of each change in length: 25/26 and 701/702. There is no zero
    // digit, so the arithmetic uses index + 1: for 199, 200 = 7 * 26 + 18, which gives G then R.
    const std::pair<std::int64_t, const char*> cases[] = {{0, "A"},   {25, "Z"},  {26, "AA"},  {27, "AB"},  {51, "AZ"},
                                                          {52, "BA"}, {199, "GR"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [index, letters] : cases) EXPECT_EQ(columnLetter(index), QLatin1String(letters)) << index;
}

TEST_F(GridModel, ShowsTheDataSetWithShortRowsPaddedEmpty) {
    // Writes the rows directly, so row 0 keeps three cells under ten headers. The column count
    // must come from the headers, not from a row's length.
    state.dataset.edit([](ImportedDataset& data) {
        zentra::testing::editRows(data, [](auto& rows) {
            rows[0] = {"1", "2", "3"};
            rows[1].assign(10, "x");
        });
    });
    EXPECT_EQ(model.rowCount(), 20);
    EXPECT_EQ(model.columnCount(), 10);
    EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(model.index(0, 3).data().toString(), QString());  // past the end of a short row
    // Column 10 and row 20 are each one past the last valid index; both read as empty text instead
    // of failing.
    EXPECT_EQ(model.cellValue(0, 10), QString());
    EXPECT_EQ(model.cellValue(20, 0), QString());
    EXPECT_EQ(model.cellValue(1, 9), QStringLiteral("x"));
    // The header row is spreadsheet row 1, so data rows count from 2.
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("2"));
    EXPECT_EQ(model.headerData(19, Qt::Vertical).toString(), QStringLiteral("21"));
    // Section 27 lies beyond the ten columns: the letter is worked out from the index alone.
    EXPECT_EQ(model.headerData(27, Qt::Horizontal).toString(), QStringLiteral("AB"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, DatasetGridModel::HeaderNameRole).toString(), QStringLiteral("Var1"));
}

TEST_F(GridModel, TypingIntoAShortRowPadsItToTheHeaderCount) {
    // With row 2 cut to four cells, typing at column 7 has to create cells 4 to 6 before it and 8
    // and 9 after it, which gives the ten checked below.
    state.dataset.edit([](ImportedDataset& data) { zentra::testing::editRows(data, [](auto& rows) { rows[2].resize(4); }); });
    EXPECT_TRUE(model.setData(model.index(2, 7), QStringLiteral("5")));
    const auto row = state.dataset().rowCells(2);
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[7], "5");
    EXPECT_EQ(row[6], "");
    EXPECT_EQ(state.dataset().variables[7].numericSummary.has_value(), true);  // records rebuilt
}

TEST_F(GridModel, UnchangedTextLeavesTheStateAlone) {
    // The cell is filled before the row is removed, because typing after a removal would discard
    // the undo copy this test looks for.
    state.updateDatasetCell(0, 0, QStringLiteral("4"));
    state.setDatasetRowCount(19);  // takes an undo copy
    QSignalSpy changes(&state, &StudioState::datasetChanged);
    // Returns true although nothing is written: the edit counts as accepted, but no change is
    // signalled and the undo copy survives.
    EXPECT_TRUE(model.setData(model.index(0, 0), QStringLiteral("4")));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(state.dataChangeUndo().has_value());
}

TEST_F(GridModel, AReadOnlyDataSetIsNeitherEditableNorChanged) {
    state.adoptDataset(zentra::testing::datasetOf({{"A", {"1", "2"}}}), QStringLiteral("Imported."),
                       StudioScreen::dataPreview, false);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // The missing editable flag only guides views; a direct call must be refused by the model as
    // well.
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("9")));
    EXPECT_FALSE(model.setHeaderData(0, Qt::Horizontal, QStringLiteral("B")));
    EXPECT_EQ(state.dataset().cell(0, 0), "1");
    EXPECT_EQ(state.dataset().headers[0], "A");
}

// Growth and removal happen at the end of the grid and are announced as such, so a view keeps
// its scroll position instead of starting over.
TEST_F(GridModel, ShapeChangesAreAnnouncedAtTheEnd) {
    // The signals carry parent, first and last, so [1] and [2] below are the inclusive ends of the
    // range.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy columnsInserted(&model, &QAbstractItemModel::columnsInserted);
    QSignalSpy columnsRemoved(&model, &QAbstractItemModel::columnsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    state.addDatasetRow();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 20);
    EXPECT_EQ(inserted[0][2].toInt(), 20);
    // Going from 21 rows to 5 removes indexes 5 to 20, and the undo below inserts that same range
    // again.
    state.setDatasetRowCount(5);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 5);
    EXPECT_EQ(removed[0][2].toInt(), 20);
    state.undoLastDataChange();
    EXPECT_EQ(inserted.last()[1].toInt(), 5);
    EXPECT_EQ(inserted.last()[2].toInt(), 20);
    EXPECT_EQ(model.rowCount(), 21);

    state.setDatasetColumnCount(12);
    EXPECT_EQ(columnsInserted.count(), 2);  // one per added column, each logged by the state
    // From 12 columns to 3 is nine removals, each with its own signal.
    state.setDatasetColumnCount(3);
    EXPECT_EQ(columnsRemoved.count(), 9);
    EXPECT_EQ(model.columnCount(), 3);
    // Covers the whole sequence, undo included; a reset would make a view lose its place.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(GridModel, HeadersAreStoredAsTypedAndRepairedWhenEditingEnds) {
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Age"));
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Age"));
    model.setHeaderData(2, Qt::Horizontal, QString());
    model.setHeaderData(3, Qt::Horizontal, QStringLiteral("  Score "));
    EXPECT_EQ(headersOf(state)[3], "  Score ");  // kept with its spaces until the edit ends
    EXPECT_EQ(state.dataset().variables[3].name, "  Score ");
    // Repair waits for this call so that half-typed names are left alone. The second "Age" gets a
    // number, the empty header at index 2 is named by its one-based position, and outer spaces are
    // trimmed.
    model.finishHeaderEditing();
    const auto headers = headersOf(state);
    EXPECT_EQ(headers[0], "Age");
    EXPECT_EQ(headers[1], "Age 2");
    EXPECT_EQ(headers[2], "Column 3");
    EXPECT_EQ(headers[3], "Score");
    EXPECT_EQ(state.dataset().variables[1].name, "Age 2");
}

TEST(GridInspector, CountsNameRowsAndTheirIdentities) {
    StudioState state;
    state.createBlankDataset(QStringLiteral("Pilot"), 3, 2);
    auto model = TableInspectorPresenter::present(state);
    EXPECT_EQ(model.tableName, QStringLiteral("Pilot"));
    EXPECT_EQ(model.rows, 3);
    EXPECT_EQ(model.columns, 2);
    EXPECT_EQ(model.headerRows, QStringLiteral("1"));
    ASSERT_EQ(model.names.size(), 2u);
    // The identity joins the column index and the column count: index 1 of 2 columns gives
    // var-1-2.
    EXPECT_EQ(model.names[1], (TableInspectorNameRow{QStringLiteral("B"), QStringLiteral("Var2"), QStringLiteral("var-1-2")}));
    EXPECT_EQ(model.undoLabel, std::nullopt);
    EXPECT_EQ(model.savedDetail, std::nullopt);

    state.addDatasetColumn();
    model = TableInspectorPresenter::present(state);
    // Every row gets a new identity when the column count changes.
    EXPECT_EQ(model.names[0].identity, QStringLiteral("var-0-3"));
    EXPECT_EQ(model.names[2].letter, QStringLiteral("C"));
}

TEST(GridInspector, StepperLimits) {
    struct Case {
        std::int64_t rows, columns;
        // The limits are 1 to 10000 rows and 1 to 200 columns. They depend on the two counts
        // alone, so no state is needed here.
        bool removeRow, addRow, removeColumn, addColumn;
    } cases[] = {{1, 1, false, true, false, true}, {10000, 200, true, false, true, false}, {20, 10, true, true, true, true}};
    for (const auto& c : cases) {
        TableInspectorModel model;
        model.rows = c.rows;
        model.columns = c.columns;
        EXPECT_EQ(model.canRemoveRow(), c.removeRow) << c.rows;
        EXPECT_EQ(model.canAddRow(), c.addRow) << c.rows;
        EXPECT_EQ(model.canRemoveColumn(), c.removeColumn) << c.columns;
        EXPECT_EQ(model.canAddColumn(), c.addColumn) << c.columns;
    }
}

TEST(GridInspector, RemovingARowOffersItsUndoWhichRestoresTheContents) {
    StudioState state;
    state.createBlankDataset(QStringLiteral("Pilot"), 20, 3);
    // Row 19 is the one cut off next, so this text can only return from the undo copy.
    state.updateDatasetCell(19, 2, QStringLiteral("last"));
    state.setDatasetRowCount(19);
    auto model = TableInspectorPresenter::present(state);
    EXPECT_EQ(model.undoLabel, QStringLiteral("Undo the removal of 1 row(s)"));
    state.undoLastDataChange();
    model = TableInspectorPresenter::present(state);
    EXPECT_EQ(model.rows, 20);
    EXPECT_EQ(state.dataset().cell(19, 2), "last");
    // The undo is used up once applied, so the label goes away.
    EXPECT_EQ(model.undoLabel, std::nullopt);
    EXPECT_EQ(state.transformationLog().back(), QStringLiteral("Reverted the removal of 1 row(s)."));
}

// A removal's undo copy would silently throw away rows added and values typed after it, so those
// edits retire the copy (and its button) instead.
TEST(GridInspector, EditsAfterARemovalRetireItsUndo) {
    StudioState state;
    state.createBlankDataset(QStringLiteral("Pilot"), 20, 3);
    state.setDatasetRowCount(19);
    ASSERT_TRUE(TableInspectorPresenter::present(state).undoLabel.has_value());
    state.addDatasetRow();
    // The new row takes index 19, the place of the removed one. If the old copy were still applied
    // by the undo below, this text would be lost.
    state.updateDatasetCell(19, 0, QStringLiteral("typed"));
    EXPECT_EQ(TableInspectorPresenter::present(state).undoLabel, std::nullopt);
    state.undoLastDataChange();
    EXPECT_EQ(state.dataset().cell(19, 0), "typed");
}

TEST(GridInspector, AddColumnNamesTheFirstFreeVarNumber) {
    // Gaps lower down are not filled: with Var1 and Var3, Var2 is free, yet Var4 is expected. A
    // third column would be Var3 by position, and since that is taken the number moves on.
    struct Case {
        QStringList headers;
        const char* added;
    } cases[] = {{{QStringLiteral("Var1"), QStringLiteral("Var3")}, "Var4"},
                 {{"Var1", "Var2", "Var3", "Var4", "Var5", "Var6", "Var7", "Var8", "Var9", "Var10"}, "Var11"},
                 {{QStringLiteral("Var3"), QStringLiteral("x")}, "Var4"}};
    for (const auto& c : cases) {
        StudioState state;
        state.createBlankDataset(QStringLiteral("Pilot"), 2, c.headers.size(), c.headers);
        state.addDatasetColumn();
        EXPECT_EQ(state.dataset().headers.back(), c.added);
        EXPECT_EQ(state.transformationLog().back(), QStringLiteral("Added column \"%1\".").arg(QLatin1String(c.added)));
    }
}

TEST(GridInspector, AddColumnLengthensEachShortRowByOneCell) {
    StudioState state;
    state.createBlankDataset(QStringLiteral("Pilot"), 3, 10);
    state.dataset.edit([](ImportedDataset& data) { zentra::testing::editRows(data, [](auto& rows) { rows[1].resize(8); }); });
    state.addDatasetColumn();
    EXPECT_EQ(state.dataset().rowWidth(0), 11);
    // Cut to eight cells, row 1 grows to nine and is not padded to eleven. Its new cell sits at
    // index 8, so column 10 is still past its end and reads as empty.
    EXPECT_EQ(state.dataset().rowWidth(1), 9);
    EXPECT_EQ(state.dataset().rowWidth(2), 11);
    const DatasetGridModel model(state);
    EXPECT_EQ(model.cellValue(1, 10), QString());
}

TEST(GridInspector, SavedLineFollowsTheSaveMessage) {
    QTemporaryDir dir;
    // Kept by the test as well as handed to the services, so that answers can be queued after the
    // state is built.
    auto dialogs = std::make_shared<zentra::testing::FakeDialogs>();
    StudioServices services;
    services.fileDialogs = dialogs;
    services.settings = std::make_shared<zentra::testing::FakeSettings>();
    StudioState state(services);
    state.createBlankDataset(QStringLiteral("Pilot"), 3, 2);

    dialogs->answers.push_back(std::nullopt);  // cancelled export
    EXPECT_EQ(state.exportDatasetCSV(), std::nullopt);
    EXPECT_EQ(state.importError(), QStringLiteral("Export cancelled."));
    // A cancelled export reports through the import error and must not produce a saved line.
    EXPECT_EQ(TableInspectorPresenter::present(state).savedDetail, std::nullopt);

    dialogs->answers.push_back(dir.filePath(QStringLiteral("pilot.csv")));
    ASSERT_TRUE(state.exportDatasetCSV().has_value());
    // Only the file name is shown, not the folder it was written to.
    EXPECT_EQ(TableInspectorPresenter::present(state).savedDetail, QStringLiteral("Exported CSV to pilot.csv."));
}
