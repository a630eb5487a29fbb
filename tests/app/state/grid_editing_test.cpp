/*
 * Drives a StudioState through its grid edits and checks the dataset, the transformation log and
 * the undo slot after each. The fixture starts from a blank 20 by 10 grid, which is editable; the
 * last test adopts an imported dataset, on which the same calls change nothing. Shrinking the grid
 * stores one snapshot with a label, undo puts it back and empties the slot, and a later cell edit
 * drops it. The order of calls inside a test therefore matters, since each step works on the
 * counts, log and snapshot left by the one before.
 */
#include "tests/support/dataset_rows.h"
#include "app/state/studio_state.h"

#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

using namespace zentra;

namespace {

// A fresh state for each test, with columns named by position, so the next unnamed column is
// Var11.
struct Grid : ::testing::Test {
    StudioState state;
    void SetUp() override { state.createBlankDataset(QStringLiteral("Grid"), 20, 10); }
    std::int64_t rows() const { return state.dataset().rowCount(); }
    std::int64_t columns() const { return state.dataset().columnCount(); }
    // The last n log lines, oldest first, so expectations list them in the order they were
    // written.
    QStringList logTail(int n) const { return state.transformationLog().mid(state.transformationLog().size() - n); }
};

}  // namespace

// Rows are held to 1 to 10000 and columns to 1 to 200; a request outside is moved to the nearer
// bound instead of being refused.
TEST_F(Grid, CountsAreClampedToTheirBounds) {
    struct Case {
        std::int64_t asked;
        std::int64_t rows;
    } rowCases[] = {{0, 1}, {-5, 1}, {25000, 10000}, {7, 7}};
    // The cases share one grid, so the last one also shrinks it from 10000 rows to 7.
    for (const auto& c : rowCases) {
        state.setDatasetRowCount(c.asked);
        EXPECT_EQ(rows(), c.rows) << c.asked;
    }
    struct {
        std::int64_t asked;
        std::int64_t columns;
    } columnCases[] = {{0, 1}, {500, 200}, {3, 3}};
    for (const auto& c : columnCases) {
        state.setDatasetColumnCount(c.asked);
        EXPECT_EQ(columns(), c.columns) << c.asked;
    }
}

TEST_F(Grid, ShrinkingTakesOneSnapshotAndUndoRestoresAllRows) {
    state.setDatasetRowCount(25);
    EXPECT_EQ(state.dataChangeUndo(), std::nullopt);  // growing never takes one
    state.setDatasetRowCount(20);
    state.updateDatasetCell(19, 0, QStringLiteral("kept?"));  // an edit after the snapshot ...
    EXPECT_EQ(state.dataChangeUndo(), std::nullopt);           // ... makes the snapshot unsafe

    state.setDatasetRowCount(5);
    EXPECT_EQ(state.dataChangeUndoLabel(), QStringLiteral("removal of 15 row(s)"));
    // Undo announces itself through rcMessage; this marker shows that it leaves dvMessage alone.
    state.dvMessage.set(QStringLiteral("untouched"));
    state.undoLastDataChange();
    EXPECT_EQ(rows(), 20);
    // Row 19 was among the fifteen removed, so its text proves that the contents came back and not
    // merely the row count.
    EXPECT_EQ(state.dataset().cell(19, 0), "kept?");
    EXPECT_EQ(state.transformationLog().back(), QStringLiteral("Reverted the removal of 15 row(s)."));
    EXPECT_EQ(state.rcMessage(), QStringLiteral("Reverted the removal of 15 row(s)."));
    EXPECT_EQ(state.dvMessage(), QStringLiteral("untouched"));
    EXPECT_EQ(state.dataChangeUndo(), std::nullopt);
    EXPECT_EQ(state.dataChangeUndoLabel(), QString());

    const auto logSize = state.transformationLog().size();
    // The first undo used up the snapshot, so a second one does nothing and must not add a log
    // line.
    state.undoLastDataChange();
    EXPECT_EQ(state.transformationLog().size(), logSize);
}

TEST_F(Grid, ColumnGrowthAndShrinkLogEveryColumn) {
    state.setDatasetColumnCount(12);
    EXPECT_EQ(logTail(2), (QStringList{QStringLiteral("Added column \"Var11\"."), QStringLiteral("Added column \"Var12\".")}));
    EXPECT_EQ(state.dataChangeUndo(), std::nullopt);
    state.setDatasetColumnCount(10);
    EXPECT_EQ(state.dataChangeUndoLabel(), QStringLiteral("removal of 2 column(s)"));
    // Columns go from the right, one log line each with one-based positions: 12 first, then 11.
    // Undoing them adds a single line.
    EXPECT_EQ(logTail(2), (QStringList{QStringLiteral("Deleted column 12."), QStringLiteral("Deleted column 11.")}));
    state.undoLastDataChange();
    EXPECT_EQ(columns(), 12);
    EXPECT_EQ(state.transformationLog().back(), QStringLiteral("Reverted the removal of 2 column(s)."));
}

TEST_F(Grid, RowsAndColumnsAddedOneAtATime) {
    state.addDatasetRow();
    // The log counts from one: the new row has index 20 and is logged as row 21.
    EXPECT_EQ(state.transformationLog().back(), QStringLiteral("Added row 21."));
    EXPECT_EQ(state.dataset().rowWidth(state.dataset().rowCount() - 1), 10);
    // Cuts the first row to 4 cells to get a ragged grid. The new column adds one cell to each
    // row, so this row goes from 4 to 5 while the full ones go from 10 to 11.
    state.dataset.edit([](ImportedDataset& data) { zentra::testing::editRows(data, [](auto& rows) { rows[0].resize(4); }); });
    state.addDatasetColumn(QStringLiteral("  Score  "));
    EXPECT_EQ(state.dataset().headers.back(), "Score");
    EXPECT_EQ(state.transformationLog().back(), QStringLiteral("Added column \"Score\"."));
    EXPECT_EQ(state.dataset().rowWidth(0), 5);  // a short row stays short by as many cells
    EXPECT_EQ(state.dataset().rowWidth(1), 11);
    // A name of spaces trims to nothing, so the default by position applies: the grid has 11
    // columns, hence Var12.
    state.addDatasetColumn(QStringLiteral("   "));
    EXPECT_EQ(state.dataset().headers.back(), "Var12");
}

TEST_F(Grid, SelectionIsClearedOnlyWhenItsRowGoes) {
    state.selectedDatasetRow.set(3);
    state.selectedDatasetColumn.set(2);
    state.setDatasetRowCount(10);
    EXPECT_EQ(state.selectedDatasetRow(), 3);
    // Index 18 lies past the ten rows present now. Growing to 20 makes it a real row, which the
    // next shrink then removes.
    state.selectedDatasetRow.set(18);
    state.setDatasetRowCount(20);
    state.setDatasetRowCount(10);
    EXPECT_EQ(state.selectedDatasetRow(), std::nullopt);
    // The column selection goes together with the row, although column 2 itself still exists.
    EXPECT_EQ(state.selectedDatasetColumn(), std::nullopt);
}

TEST_F(Grid, CellEditsPadShortRowsAndIgnoreCellsOutsideTheGrid) {
    state.dataset.edit([](ImportedDataset& data) { zentra::testing::editRows(data, [](auto& rows) { rows[0].resize(2); }); });
    state.updateDatasetCell(0, 4, QStringLiteral(" 7 "));
    // Writing to cell 4 of a two-cell row pads it to the full grid width of 10, not just as far as
    // the cell written.
    EXPECT_EQ(state.dataset().rowWidth(0), 10);
    // Cell text is kept with its spaces, unlike dataset and column names, which are trimmed.
    EXPECT_EQ(state.dataset().cell(0, 4), " 7 ");
    // A copy, since auto drops the reference; the comparison below would otherwise test the
    // dataset against itself.
    const auto before = state.dataset();
    state.updateDatasetCell(-1, 0, QStringLiteral("x"));
    // Valid columns are 0 to 9 and valid rows 0 to 19, so this and the next call sit one past the
    // end.
    state.updateDatasetCell(0, 10, QStringLiteral("x"));
    state.updateDatasetCell(20, 0, QStringLiteral("x"));
    EXPECT_EQ(state.dataset(), before);
}

TEST_F(Grid, NamesAndHeaders) {
    state.updateDatasetName(QStringLiteral("   "));
    EXPECT_EQ(state.dataset().name, "Untitled dataset");
    state.updateDatasetName(QStringLiteral("  Pilot  "));
    EXPECT_EQ(state.dataset().name, "Pilot");

    state.updateDatasetHeader(2, QString());
    // Collides with the first column. Finalizing has to rename this one, but the test leaves the
    // replacement name open.
    state.updateDatasetHeader(4, QStringLiteral("Var1"));
    state.finalizeDatasetHeaders();
    EXPECT_EQ(state.dataset().headers[2], "Column 3");
    EXPECT_NE(state.dataset().headers[4], "Var1");
    // The variable list must follow the repaired header, or lookups by name would miss the column.
    EXPECT_EQ(state.dataset().variables[2].name, "Column 3");
}

// A grid edit re-derives what the classifier derives, but keeps what the user chose for the
// columns whose header did not change.
TEST_F(Grid, EditsKeepTheRolesAndFlagsTheUserGave) {
    for (std::int64_t r = 0; r < 20; ++r) {
        state.updateDatasetCell(r, 0, QString::number(r % 5 + 1));
        state.updateDatasetCell(r, 1, QString::number(r % 3 + 1));
    }
    // Taken before the edits, so the check at the end can tell that the variable is still the same
    // one and not a rebuilt namesake.
    const Uuid var2 = zentra::testing::idOf(state.dataset(), "Var2");
    state.assignVariable(var2, VariableKind::grouping);
    state.dataset.edit([](ImportedDataset& data) { data.variables[0].includeInDescriptives = false; });
    // Read after the cells are filled, because those edits can change the derived kind.
    const VariableKind var1Kind = state.dataset().variables[0].assignedType;

    state.updateDatasetCell(0, 0, QStringLiteral("4"));
    state.addDatasetRow();
    state.addDatasetColumn(std::nullopt);
    // Removes the column added just before, so shrinking is covered as well as the cell, row and
    // column edits.
    state.setDatasetColumnCount(10);
    const auto& variables = state.dataset().variables;
    EXPECT_EQ(variables[1].id, var2);
    EXPECT_EQ(variables[1].assignedType, VariableKind::grouping);
    EXPECT_FALSE(variables[0].includeInDescriptives);
    EXPECT_EQ(variables[0].assignedType, var1Kind);

}

TEST_F(Grid, ARecordedFlagsChangeIsRestoredOnlyWithItsOwnLabel) {
    state.reverseCodedItemNames.set({"Q1"});
    state.setDatasetRowCount(5);
    // The undo slot is labelled "removal of 15 row(s)", so this record belongs to another change:
    // undo discards it without applying its names.
    state.dataChangeUndoFlags = DataChangeUndoFlags{QStringLiteral("rename of Q3 to Q3r"), {"Q3"}, {}};
    state.undoLastDataChange();
    EXPECT_EQ(state.reverseCodedItemNames(), (QSet<QString>{"Q1"}));
    EXPECT_EQ(state.dataChangeUndoFlags, std::nullopt);

    // Even with its own label the record only brings back the names of variables the change
    // removed: the sets as they stand are later work, and a row removal removed no variable.
    state.setDatasetRowCount(3);
    // The undo above brought back 20 rows, and 20 - 3 = 17, so this label does match the pending
    // snapshot.
    state.dataChangeUndoFlags = DataChangeUndoFlags{QStringLiteral("removal of 17 row(s)"), {"Q3"}, {"Q4"}};
    state.undoLastDataChange();
    EXPECT_EQ(state.reverseCodedItemNames(), (QSet<QString>{"Q1"}));
    EXPECT_EQ(state.unreliableItemNames(), QSet<QString>{});
    EXPECT_EQ(state.dataChangeUndoFlags, std::nullopt);
}

TEST(GridReadOnly, AnImportedDatasetIsNeverChanged) {
    StudioState state;
    state.adoptDataset(zentra::testing::datasetOf({{"A", {"1", "2"}}}), QStringLiteral("Imported."),
                       StudioScreen::instrumentMap, false);
    // Fills the undo slot by hand. On an editable grid an accepted cell edit would empty it, so
    // finding the label intact at the end shows that the refused calls did not touch it either.
    state.dataChangeUndo.set(state.dataset());
    state.dataChangeUndoLabel.set(QStringLiteral("creation of X"));
    const auto data = state.dataset();
    const auto log = state.transformationLog();
    state.updateDatasetName(QStringLiteral("New"));
    state.updateDatasetCell(0, 0, QStringLiteral("9"));
    state.addDatasetRow();
    state.addDatasetColumn(QStringLiteral("B"));
    state.setDatasetRowCount(1);
    state.setDatasetColumnCount(3);
    state.finalizeDatasetHeaders();
    EXPECT_EQ(state.dataset(), data);
    EXPECT_EQ(state.transformationLog(), log);
    EXPECT_EQ(state.dataChangeUndoLabel(), QStringLiteral("creation of X"));
}
