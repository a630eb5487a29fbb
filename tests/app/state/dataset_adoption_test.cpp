/*
 * Checks how StudioState takes in a new data set and how the grid may be edited afterwards. A
 * typical test fills the state with leftovers, runs one operation such as adoptDataset,
 * createBlankDataset or deleteDatasetColumn, and reads back both what had to change and what had
 * to stay. The leftovers must be written before the operation, otherwise a field that was empty
 * from the start would pass as cleared. The table-driven tests build a fresh StudioState for each
 * case, so no log line or selection carries over from one case to the next.
 */
#include "app/state/studio_state.h"
#include "state_test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zentra;
using zentra::testing::datasetOf;
using zentra::testing::idOf;

namespace {

// Gives expected headers the same type as ImportedDataset::headers, so the two compare directly.
// The braces pick the iterator-range constructor, because a pointer to a const char* cannot be
// turned into a string element.
std::vector<std::string> strings(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

// Several tests rely on this shape: "id" is column 0, "q1" is column 1, there are five columns in
// all, and "total" is the column the ANOVA outcome is expected to pick. Reordering or adding
// columns breaks those checks.
ImportedDataset surveyData() {
    return datasetOf({{"id", {"1", "2", "3", "4", "5", "6"}},
                      {"q1", {"1", "2", "3", "4", "5", "3"}},
                      {"q2", {"2", "3", "4", "5", "1", "2"}},
                      {"group", {"a", "b", "a", "b", "a", "b"}},
                      {"total", {"10", "12", "15", "11", "9", "14"}}});
}

}  // namespace

TEST(BlankDataset, CreatesTheGridFromTheDraftValues) {
    struct Case {
        QString name;
        std::int64_t rows, columns;
        // With nullopt the columns are named Var1, Var2 and so on. A list is used when its length
        // equals the column count.
        std::optional<QStringList> headers;
        std::string expectedName;
        // Left empty when the headers are not to be compared, as in the case with 200 columns.
        std::vector<std::string> expectedHeaders;
        size_t expectedRows;
        QString expectedLog;
    };
    // The third case shows how given headers are repaired: "Age" is kept, the empty second name
    // becomes "Column 2" after its position, and the repeated "Age" becomes "Age 2". A name of
    // nothing but spaces falls back to "Untitled dataset". In the last case 0 rows become 1 and
    // 500 columns become 200.
    const Case cases[] = {
        {"  Pilot study \n", 3, 2, std::nullopt, "Pilot study", strings({"Var1", "Var2"}), 3,
         "Created blank dataset \"Pilot study\" with 3 row(s) and 2 variable(s)."},
        {"   ", 2, 1, std::nullopt, "Untitled dataset", strings({"Var1"}), 2,
         "Created blank dataset \"Untitled dataset\" with 2 row(s) and 1 variable(s)."},
        {"Named", 1, 3, QStringList{"Age", "", "Age"}, "Named", strings({"Age", "Column 2", "Age 2"}), 1,
         "Created blank dataset \"Named\" with 1 row(s) and 3 variable(s)."},
        // A header list of the wrong length is not used.
        {"Short", 1, 3, QStringList{"A"}, "Short", strings({"Var1", "Var2", "Var3"}), 1,
         "Created blank dataset \"Short\" with 1 row(s) and 3 variable(s)."},
        // Sizes out of range are brought into range; the log names the grid actually built.
        {"Huge", 0, 500, std::nullopt, "Huge", {}, 1,
         "Created blank dataset \"Huge\" with 1 row(s) and 200 variable(s)."},
    };
    for (const auto& c : cases) {
        StudioState state;
        // These four values stand for a project that was open before. Without them the has_value
        // checks at the end of the loop would also hold for a call that clears nothing.
        state.currentProjectURL.set(QStringLiteral("/home/r/old.vtq"));
        state.selectedDatasetRow.set(1);
        state.selectedDatasetColumn.set(1);
        state.saveStatusMessage.set(QStringLiteral("Saved old.vtq."));
        state.createBlankDataset(c.name, c.rows, c.columns, c.headers);

        const auto& data = state.dataset();
        EXPECT_EQ(data.name, c.expectedName) << c.expectedLog.toStdString();
        if (!c.expectedHeaders.empty()) {
            EXPECT_EQ(data.headers, c.expectedHeaders);
        }
        EXPECT_EQ(data.rowLists().size(), c.expectedRows);
        EXPECT_EQ(data.importMetadata.sourceKind, ImportSourceKind::blank);
        // The whole list is compared, so the creation line has to be the single entry and not one
        // appended to an older log.
        EXPECT_EQ(state.transformationLog(), QStringList{c.expectedLog});
        EXPECT_TRUE(state.isDatasetEditable());
        EXPECT_EQ(state.selection(), StudioScreen::dataPreview);
        EXPECT_FALSE(state.currentProjectURL().has_value());
        EXPECT_FALSE(state.selectedDatasetRow().has_value());
        EXPECT_FALSE(state.selectedDatasetColumn().has_value());
        EXPECT_FALSE(state.saveStatusMessage().has_value());
    }
}

// Each field is given a value that a result or message of the old data would leave behind, then
// checked for its empty state after one adoption.
TEST(Adoption, ReplacesEverythingDerivedFromTheOldData) {
    StudioState state;
    state.reverseCodedItemNames.set({QStringLiteral("q9")});
    state.unreliableItemNames.set({QStringLiteral("q8")});
    state.selectedComputedVariableIDs.set({Uuid::random()});
    state.computedVariableMessage.set(QStringLiteral("done"));
    state.binningMessage.set(QStringLiteral("done"));
    state.scaleScoreCreationMessage.set(QStringLiteral("done"));
    state.regHasRun.set(true);
    state.corrX.set(QStringLiteral("old"));
    // The undo copy belongs to the old data. If it outlived the adoption, an undo would bring back
    // a grid that has nothing to do with the new one.
    state.dataChangeUndo.set(StudioState::emptyDataset());
    state.dataChangeUndoLabel.set(QStringLiteral("recode"));
    state.reportRTFData.set(QByteArray("report"));
    state.reportItems.set({ReportItem{}});
    state.transformationLog.set({QStringLiteral("Old line.")});
    state.importError.set(QStringLiteral("Could not read."));
    state.regModel.set(RegressionModel::logistic);

    // The spy is attached after the report fields were filled, so it counts the signals of the
    // adoption and not those of the setup.
    QSignalSpy reportSignal(&state, &StudioState::reportChanged);
    // The last argument says whether the grid may be edited; false is read back through
    // isDatasetEditable below.
    state.adoptDataset(surveyData(), QStringLiteral("Imported survey.csv."), StudioScreen::instrumentMap, false);

    EXPECT_EQ(state.dataset().name, "Study");
    EXPECT_FALSE(state.isDatasetEditable());
    EXPECT_TRUE(state.reverseCodedItemNames().isEmpty());
    EXPECT_TRUE(state.unreliableItemNames().isEmpty());
    EXPECT_TRUE(state.selectedComputedVariableIDs().empty());
    EXPECT_FALSE(state.computedVariableMessage().has_value());
    EXPECT_FALSE(state.binningMessage().has_value());
    EXPECT_FALSE(state.scaleScoreCreationMessage().has_value());
    EXPECT_FALSE(state.regHasRun());
    EXPECT_TRUE(state.corrX().isEmpty());
    EXPECT_FALSE(state.dataChangeUndo().has_value());
    EXPECT_TRUE(state.dataChangeUndoLabel().isEmpty());
    EXPECT_FALSE(state.reportRTFData().has_value());
    EXPECT_TRUE(state.reportItems().isEmpty());
    EXPECT_GE(reportSignal.count(), 1);
    EXPECT_EQ(state.transformationLog(), QStringList{QStringLiteral("Imported survey.csv.")});
    EXPECT_EQ(state.selection(), StudioScreen::instrumentMap);
    EXPECT_FALSE(state.importError().has_value());
    EXPECT_EQ(state.regModel(), RegressionModel::logistic);  // a method choice survives
    // One classification per column, and surveyData has five columns.
    EXPECT_EQ(state.scaleClassifications().size(), 5u);
    // The screens' selections are seeded from the new data.
    EXPECT_FALSE(state.selectedDescriptiveVariableName().isEmpty());
    EXPECT_EQ(state.selectedANOVAOutcomeName(), QStringLiteral("total"));
}

TEST(Adoption, AnyOtherDataSetForgetsTheOpenProjectFile) {
    // Imports, pasted data and blank grids alike: a later Save must not overwrite the project
    // that was open with unrelated data, and the status line no longer names that project.
    for (const bool editable : {false, true}) {
        StudioState state;
        state.currentProjectURL.set(QStringLiteral("/home/r/study.vtq"));
        state.saveStatusMessage.set(QStringLiteral("Opened study.vtq."));
        // The flag is run both ways because an editable grid and a read-only import must both drop
        // the path and the status line.
        state.adoptDataset(surveyData(), QStringLiteral("Imported."), StudioScreen::instrumentMap, editable);
        EXPECT_FALSE(state.currentProjectURL().has_value()) << editable;
        EXPECT_EQ(state.saveStatusMessage(), std::nullopt) << editable;
    }
}

// The generation is a token that long-running work can hold on to: it is taken before the work
// starts and compared afterwards, so that a result computed from replaced data can be recognised.
TEST(Adoption, EveryAdoptionStartsANewDataSetGeneration) {
    StudioState state;
    const auto started = state.datasetGeneration();
    state.isComputing.set(true);  // a long fit is running on the old data
    state.adoptDataset(surveyData(), QStringLiteral("Imported."), StudioScreen::instrumentMap, false);
    EXPECT_FALSE(state.isCurrentDatasetGeneration(started));
    // Adoption also lowers the busy flag, although nothing here has finished the fit that raised
    // it.
    EXPECT_FALSE(state.isComputing());
    const auto second = state.datasetGeneration();
    state.createBlankDataset(QStringLiteral("Grid"), 2, 2);
    EXPECT_NE(state.datasetGeneration(), second);
    // Edits of the same data set are not a new generation.
    const auto third = state.datasetGeneration();
    // The grid is 2 by 2 and editable, so this deletion really takes place; a refused one would
    // prove nothing about the generation.
    state.deleteDatasetColumn(0, false);
    EXPECT_TRUE(state.isCurrentDatasetGeneration(third));
}

TEST(Adoption, EachChangeSignalIsSentOnceWhenTheStepIsDone) {
    // Adopting and reloading the sample write dozens of fields; listeners hear each kind of change
    // once, after the last write, and a change a listener makes in turn is sent at once.
    StudioState state;
    // An entry appears when its signal is first heard, so the loops below walk over the kinds that
    // were sent. Reading a kind that was not heard through operator[] gives 0.
    std::map<QString, int> heard;
    QStringList logSeen;
    // Every change signal, the records' included, by its kind's number; the grid's is "grid".
    for (unsigned kind = 0; kind < static_cast<unsigned>(StateChange::count); ++kind) {
        const auto change = static_cast<StateChange>(kind);
        const QString name = change == StateChange::dataset     ? QStringLiteral("dataset")
                             : change == StateChange::selection ? QStringLiteral("selection")
                             : change == StateChange::dataGrid  ? QStringLiteral("grid")
                                                                : QString::number(kind);
        // The name is captured by value because it ends with the loop step, while the counter map
        // is shared by all the listeners.
        QObject::connect(&state, StudioState::signalOf(change), &state, [&heard, name] { ++heard[name]; });
    }
    // This listener plays a screen that reacts to new data. It reads the log at the moment of the
    // signal, and it writes a field only while the screen is instrumentMap, the one the adoption
    // below asks for.
    QObject::connect(&state, &StudioState::datasetChanged, &state, [&] {
        logSeen = state.transformationLog();
        if (state.selection() == StudioScreen::instrumentMap) state.selectedDatasetRow.set(1);
    });
    int rowHeard = 0;
    // The comparison adds 1 or 0, so this counts the grid signals that arrive when the row written
    // by the listener above is already in place.
    QObject::connect(&state, &StudioState::dataGridChanged, &state, [&] { rowHeard += state.selectedDatasetRow() == 1; });

    state.adoptDataset(surveyData(), QStringLiteral("Imported."), StudioScreen::instrumentMap, false);
    EXPECT_EQ(logSeen, QStringList{QStringLiteral("Imported.")});  // the finished state
    // The grid may be heard twice: once for the adoption itself and once for the row the listener
    // sets while it handles datasetChanged. Every other kind is limited to one.
    for (const auto& [name, count] : heard) EXPECT_LE(count, name == QStringLiteral("grid") ? 2 : 1) << name.toStdString();
    EXPECT_EQ(heard[QStringLiteral("dataset")], 1);
    EXPECT_EQ(heard[QStringLiteral("selection")], 1);
    EXPECT_GE(rowHeard, 1);  // the listener's own write was heard

    // Cleared so that the counts below belong to the reset alone. The listeners stay connected,
    // which is why the limit of two for the grid is kept.
    heard.clear();
    state.resetToSample();
    for (const auto& [name, count] : heard) EXPECT_LE(count, name == QStringLiteral("grid") ? 2 : 1) << name.toStdString();
    EXPECT_EQ(heard[QStringLiteral("dataset")], 1);
}

TEST(DraftHeaders, FollowTheDraftColumnCountAndKeepEditedNames) {
    struct Case {
        QStringList before;
        std::int64_t columns;
        QStringList after;
    };
    // A smaller count cuts names from the end, and a larger one adds "Var" with the position
    // counted from 1, so six names grown to eight gain Var7 and Var8. A count of 0 empties the
    // list.
    const Case cases[] = {
        {{"Var1", "Var2", "Var3", "Var4", "Var5", "Var6", "Var7", "Var8", "Var9", "Var10"}, 6,
         {"Var1", "Var2", "Var3", "Var4", "Var5", "Var6"}},
        {{"Age", "Sex", "c", "d", "e", "f"}, 8, {"Age", "Sex", "c", "d", "e", "f", "Var7", "Var8"}},
        {{"A", "B"}, 2, {"A", "B"}},
        {{"A", "B"}, 0, {}},
        {{}, 2, {"Var1", "Var2"}},
    };
    for (const auto& c : cases) {
        StudioState state;
        state.datasetDraftHeaders.set(c.before);
        state.datasetDraftColumns.set(c.columns);
        // Both the old names and the wanted count have to be set before this call, which works
        // from the two and rewrites the list.
        state.syncDatasetDraftHeaders();
        EXPECT_EQ(state.datasetDraftHeaders(), c.after) << c.columns;
    }
}

TEST(HeaderNaming, UniqueNumberedNameStartsPastTheHeaderCount) {
    struct Case {
        std::vector<std::string> headers;
        QString expected;
    };
    // The first number tried is the header count plus one, then it goes up until the name is free.
    // With Var3, Var4 and c there are three headers, so Var4 is tried, found taken, and Var5 is
    // the answer.
    const Case cases[] = {
        {strings({"Var1", "Var2", "Var3"}), "Var4"},
        {strings({"Var1", "Var3"}), "Var4"},  // not the free Var2
        {strings({"Var3", "Var4", "c"}), "Var5"},
        {strings({"x"}), "Var2"},
    };
    for (const auto& c : cases) {
        StudioState state;
        ImportedDataset data = StudioState::emptyDataset();
        data.headers = c.headers;
        // Just the headers are filled in, with no matching variable records, so the result has to
        // come from the header list.
        state.dataset.set(data);
        EXPECT_EQ(state.uniqueHeaderNameWithPrefix(QStringLiteral("Var")), c.expected);
    }
}

TEST(HeaderNaming, GridHeaderEditsAreTakenAsTypedOnlyOnTheEditableGrid) {
    StudioState state;
    state.createBlankDataset(QStringLiteral("Grid"), 2, 3);
    // The spaces are kept and " Var1 " may stand beside "Var1". The header list and the variable's
    // record have to change together, as the next two checks show.
    state.updateDatasetHeader(1, QStringLiteral(" Var1 "));
    EXPECT_EQ(state.datasetHeader(1), QStringLiteral(" Var1 "));
    EXPECT_EQ(state.dataset().variables[1].name, " Var1 ");
    state.updateDatasetHeader(2, QStringLiteral("Var1"));  // a duplicate is accepted as typed
    EXPECT_EQ(state.dataset().headers, strings({"Var1", " Var1 ", "Var1"}));
    const auto logBefore = state.transformationLog();

    // Valid columns are 0 to 2 here, so 3 is the first index past the end. Outside the range a
    // read gives an empty name and a write does nothing, not even a log line.
    for (const std::int64_t column : {-1, 3, 10}) {
        state.updateDatasetHeader(column, QStringLiteral("X"));
        EXPECT_TRUE(state.datasetHeader(column).isEmpty()) << column;
    }
    EXPECT_EQ(state.dataset().headers, strings({"Var1", " Var1 ", "Var1"}));
    EXPECT_EQ(state.transformationLog(), logBefore);

    state.adoptDataset(surveyData(), QStringLiteral("Imported."), StudioScreen::instrumentMap, false);
    // The adopted survey is read-only, so the rename is ignored and column 0 is still "id".
    state.updateDatasetHeader(0, QStringLiteral("renamed"));
    EXPECT_EQ(state.datasetHeader(0), QStringLiteral("id"));
}

TEST(ColumnDeletion, DeletesOnlyWhatTheGridAllows) {
    struct Case {
        const char* what;
        std::int64_t columns;
        std::int64_t index;
        bool editable;
        bool deleted;
    };
    // A deletion needs an editable grid, an index from 0 to the column count minus one, and at
    // least one column left over afterwards.
    const Case cases[] = {
        {"first of three", 3, 0, true, true},
        {"last of three", 3, 2, true, true},
        {"only column", 1, 0, true, false},
        {"negative index", 3, -1, true, false},
        {"past the end", 3, 3, true, false},
        {"not editable", 3, 1, false, false},
    };
    for (const auto& c : cases) {
        StudioState state;
        state.createBlankDataset(QStringLiteral("Grid"), 2, c.columns);
        // createBlankDataset makes the grid editable, so the flag has to be set after it for the
        // read-only case to mean anything.
        state.isDatasetEditable.set(c.editable);
        state.selectedDatasetRow.set(0);
        // This is a copy and not a reference, so it still holds the old grid when the deletion has
        // run.
        const auto before = state.dataset();
        state.deleteDatasetColumn(c.index, false);
        if (!c.deleted) {
            EXPECT_EQ(state.dataset(), before) << c.what;
            // The one line is from the creation of the grid; a refused deletion adds none and
            // leaves the selected row alone.
            EXPECT_EQ(state.transformationLog().size(), 1) << c.what;
            EXPECT_TRUE(state.selectedDatasetRow().has_value()) << c.what;
            continue;
        }
        EXPECT_EQ(state.dataset().columnCount(), c.columns - 1) << c.what;
        EXPECT_EQ(state.dataset().variables.size(), static_cast<size_t>(c.columns - 1)) << c.what;
        // The log counts columns from 1, so index 2 is reported as column 3.
        EXPECT_EQ(state.transformationLog().back(),
                  QStringLiteral("Deleted column %1.").arg(c.index + 1)) << c.what;
        EXPECT_FALSE(state.selectedDatasetRow().has_value()) << c.what;
        // The second argument of deleteDatasetColumn was false, so no copy is kept for undo.
        EXPECT_FALSE(state.dataChangeUndo().has_value()) << c.what;
    }
}

TEST(ColumnDeletion, ShortRowsStayAndRolesAreDerivedAnew) {
    StudioState state;
    state.createBlankDataset(QStringLiteral("Grid"), 2, 3);
    // The second row gets two cells for three columns. The metadata is refreshed in the same edit
    // so that the variable records agree with the new cells before roles are assigned.
    state.dataset.edit([](ImportedDataset& data) {
        data.setRows({{"1", "2", "3"}, {"4", "5"}});
        DatasetGridEditor::refreshMetadata(data);
    });
    state.assignVariable(state.dataset().variables[0].id, VariableKind::exclude);
    const auto derived = state.dataset().variables[1].assignedType;

    // Index 2 exists in the first row, which loses "3", but not in the second, which must stay as
    // it is. True asks for an undo copy, checked at the end.
    state.deleteDatasetColumn(2, true);
    EXPECT_EQ(state.dataset().rowLists(), (std::vector<std::vector<std::string>>{{"1", "2"}, {"4", "5"}}));
    EXPECT_EQ(state.transformationLog().back(), QStringLiteral("Deleted column 3."));
    // Every remaining record is classified again, but a role the user gave to a column whose
    // header did not change is kept.
    EXPECT_EQ(state.dataset().variables[0].assignedType, VariableKind::exclude);
    EXPECT_EQ(state.dataset().variables[1].assignedType, derived);
    ASSERT_TRUE(state.dataChangeUndo().has_value());
    // The undo copy is the grid before the deletion, with all three columns, and its label names
    // the column by header where the log uses the position.
    EXPECT_EQ(state.dataChangeUndo()->columnCount(), 3);
    EXPECT_EQ(state.dataChangeUndoLabel(), QStringLiteral("deletion of column Var3"));
}

TEST(RoleAssignment, SetsInclusionFlagsAndTheReverseCodedSet) {
    struct Case {
        VariableKind kind;
        bool descriptives;
        bool reliability;
        bool staysReverseCoded;
    };
    using enum VariableKind;
    // In each row the last two flags agree: a column that leaves the reliability analysis also
    // leaves the reverse-coded set. Descriptives are off for administrative and exclude.
    const Case cases[] = {
        {demographicBackground, true, false, false}, {status, true, false, false},
        {psychometricItem, true, true, true},        {testItem, true, true, true},
        {rubricItem, true, true, true},              {outcome, true, false, false},
        {grouping, true, false, false},              {textResponse, true, false, false},
        {administrative, false, false, false},       {exclude, false, false, false},
    };
    for (const auto& c : cases) {
        StudioState state;
        state.adoptDataset(surveyData(), QStringLiteral("Imported."), StudioScreen::instrumentMap, false);
        // q1 is the column whose role changes. q2 is there to show that other names in the set are
        // left alone, and the unreliable mark on q1 to show that this second set is not touched by
        // a role.
        state.reverseCodedItemNames.set({QStringLiteral("q1"), QStringLiteral("q2")});
        state.unreliableItemNames.set({QStringLiteral("q1")});
        const auto id = idOf(state.dataset(), "q1");
        state.assignVariable(id, c.kind);
        const auto& variable = state.dataset().variables[1];
        EXPECT_EQ(variable.assignedType, c.kind);
        EXPECT_EQ(variable.includeInDescriptives, c.descriptives) << rawValue(c.kind);
        EXPECT_EQ(variable.includeInReliability, c.reliability) << rawValue(c.kind);
        EXPECT_EQ(state.reverseCodedItemNames().contains(QStringLiteral("q1")), c.staysReverseCoded) << rawValue(c.kind);
        EXPECT_TRUE(state.reverseCodedItemNames().contains(QStringLiteral("q2")));
        EXPECT_TRUE(state.unreliableItemNames().contains(QStringLiteral("q1")));
        // The one line comes from the adoption, so assigning a role writes nothing to the log.
        EXPECT_EQ(state.transformationLog().size(), 1);
    }

    StudioState state;
    state.adoptDataset(surveyData(), QStringLiteral("Imported."), StudioScreen::instrumentMap, false);
    const auto before = state.dataset();
    // A random id matches no variable, and the data set must then come out equal to what it was.
    state.assignVariable(Uuid::random(), VariableKind::exclude);
    EXPECT_EQ(state.dataset(), before);
}
