// Texts and rules of the overview, import and data preview screens, worked out without a
// display, and the preview's table model over the window state.

#include "tests/support/dataset_rows.h"
#include "app/state/screens/data_preview_presenter.h"
#include "app/state/screens/data_preview_table_model.h"
#include "app/state/screens/import_data_presenter.h"
#include "app/state/screens/overview_presenter.h"
#include "app/state/studio_state.h"
#include "tests/app/state/state_test_support.h"

#include <QSignalSpy>
#include <ostream>
#include <gtest/gtest.h>

// Readable failure messages for the view texts.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
namespace zentra {
// GoogleTest finds PrintTo by argument-dependent lookup, so this overload must sit in the
// namespace of TileText. The QString overload stays global because QString is a global type.
static void PrintTo(const TileText& t, std::ostream* os) {
    *os << '{' << t.title.toStdString() << " | " << t.value.toStdString() << " | " << t.detail.toStdString() << " | "
        << t.symbol.toStdString() << '}';
}
// The symbol comes first, and the tint is cast to int because the enum has no text form here. A
// failure therefore shows the tint as its underlying number.
static void PrintTo(const LineText& t, std::ostream* os) {
    *os << '{' << t.symbol.toStdString() << " | " << t.title.toStdString() << " | " << t.detail.toStdString() << " | "
        << static_cast<int>(t.tint) << '}';
}
}  // namespace zentra

using namespace zentra;
using zentra::testing::datasetOf;
using zentra::testing::sequence;

namespace {

// The macro must expand to a string literal, because the slash is joined to it by literal
// concatenation at compile time.
const QString fixture(const char* name) { return QStringLiteral(ZENTRA_FIXTURES_DIR "/") + QString::fromLatin1(name); }

// A data set of `columns` columns "c1".. and `rows` rows of numbers.
ImportedDataset wide(size_t columns, size_t rows) {
    // Each pair is one column, a header name and its cells from top to bottom, so the data is
    // built column by column although the tests later index it by row.
    std::vector<std::pair<std::string, std::vector<std::string>>> data;
    // Names count from 1 while the index counts from 0, so column index 8 is "c9". Every column
    // holds the same sequence, so a cell's text tells its row but not its column.
    for (size_t c = 0; c < columns; ++c) data.push_back({"c" + std::to_string(c + 1), sequence(rows)});
    return datasetOf(data);
}

// Sets the title and the APA summary and leaves the other fields at their defaults. Two items made
// with the same arguments count as the same finding when they are staged.
ReportItem item(const QString& title, const QString& apa) {
    ReportItem i;
    i.title = title;
    i.apaSummary = apa;
    return i;
}

// Keeps the buttons' order, so comparing the result with a list checks the order as well as the
// presence of each button.
QStringList labels(const std::vector<ImportButtonText>& buttons) {
    QStringList out;
    for (const auto& b : buttons) out << b.label;
    return out;
}

}  // namespace

// ---- Overview ----

TEST(OverviewScreen, ConstructsCountDistinctExactNonEmptyTexts) {
    struct Case {
        const char* what;
        // One entry per column. An unset optional means no construct was assigned, which differs
        // from an assigned but empty text; neither adds to the count.
        std::vector<std::optional<std::string>> constructs;
        std::int64_t expected;
    };
    // The expected numbers follow from exact comparison: "Anxiety", "anxiety", "Anxiety" gives 2
    // because case matters, and "Mood", " Mood" gives 2 because the text is not trimmed.
    const std::vector<Case> cases = {
        {"none assigned", {std::nullopt, std::nullopt}, 0},
        {"case differs", {"Anxiety", "anxiety", "Anxiety"}, 2},
        {"surrounding space differs", {"Mood", " Mood"}, 2},
        {"empty text is not a construct", {"", "", "Mood"}, 1},
        {"twenty share one", std::vector<std::optional<std::string>>(20, std::string("Wellbeing")), 1},
    };
    for (const Case& c : cases) {
        ImportedDataset data = wide(c.constructs.size(), 3);
        // The index is in range because the data set was made with exactly one column per entry of
        // the case.
        for (size_t i = 0; i < c.constructs.size(); ++i) data.variables[i].assignedConstruct = c.constructs[i];
        EXPECT_EQ(constructCount(data), c.expected) << c.what;
    }
}

TEST(OverviewScreen, TilesAndTheLatestStagedFinding) {
    ImportedDataset data = wide(3, 12);
    data.name = "Wellbeing 2024";
    // With an empty report list the Findings tile reads 0 and there is no latest finding.
    OverviewModel model = overviewModel(data, {});
    EXPECT_EQ(model.eyebrow, "Project");
    EXPECT_EQ(model.title, "Wellbeing 2024");
    EXPECT_EQ(model.subtitle,
              "Your dataset is loaded. Pick an analysis from the sidebar, or open the report builder to stage findings.");
    const std::vector<TileText> tiles = {
        {"Cases", "12", "Rows in dataset", "list.number"},
        {"Variables", "3", "Columns", "tablecells"},
        {"Findings", "0", "Staged for report", "doc.text"},
        {"Constructs", "0", "Named scales", "square.stack.3d.up"},
    };
    EXPECT_EQ(model.tiles, tiles);
    EXPECT_FALSE(model.latestFinding.has_value());

    // A finding replaced in place keeps its position: the card shows the list's last element,
    // not the item just staged.
    StudioState state;
    state.addToReport(item("Alpha", "α = .81"));
    state.addToReport(item("Means", "M = 3.2"));
    // Same title and APA text as the first item, so staging it replaces that entry. The list goes
    // Alpha, then Alpha and Means, then updated Alpha and Means: two entries after three calls.
    ReportItem replaced = item("Alpha", "α = .81");
    replaced.caution = QStringLiteral("updated");
    state.addToReport(replaced);
    ASSERT_EQ(state.reportItems().size(), 2);
    model = overviewModel(data, state.reportItems());
    // Index 2 is the Findings tile in the order checked above; moving the tiles means changing
    // this index too.
    EXPECT_EQ(model.tiles[2].value, "2");
    // An ASSERT, not an EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(model.latestFinding.has_value());
    EXPECT_EQ(model.latestFinding->title, "Means");
    EXPECT_EQ(model.latestFinding->apaSummary, "M = 3.2");

    // A data set without a name gives an empty title; no placeholder text is put in its place.
    data.name.clear();
    EXPECT_EQ(overviewModel(data, {}).title, "");
}

// ---- Import data ----

TEST(ImportScreen, SourceKindTexts) {
    struct Case {
        ImportSourceKind kind;
        const char* tag;
        const char* source;
    };
    // The two functions word the same kind differently: blank gives "Blank dataset" as the tag but
    // "Blank" as the source, and unknown gives "Dataset" and "File".
    for (const Case& c : {Case{ImportSourceKind::csv, "CSV", "CSV"}, Case{ImportSourceKind::xlsx, "XLSX", "XLSX"},
                          Case{ImportSourceKind::blank, "Blank dataset", "Blank"},
                          Case{ImportSourceKind::unknown, "Dataset", "File"}}) {
        EXPECT_EQ(datasetTag(c.kind), c.tag);
        EXPECT_EQ(sourceKindText(c.kind), c.source);
    }
}

TEST(ImportScreen, EmptyWindowWaitsForData) {
    // The second argument is the text of the saved line and the third the import error. With
    // neither set, the model is free to show its verdict.
    const ImportDataModel model = importDataModel(StudioState::emptyDataset(), std::nullopt, std::nullopt);
    EXPECT_EQ(model.title, "Import data");
    EXPECT_EQ(model.cardTitle, "Current dataset");
    EXPECT_EQ(model.cardTag, "Dataset");
    const std::vector<TileText> tiles = {
        {"Rows", "0", "No dataset", "list.number"},
        {"Columns", "0", "Raw values preserved", "tablecells"},
        {"Missing cells", "0", "Detected common markers", "questionmark.square"},
        {"Source", "File", "Local file", "doc"},
    };
    EXPECT_EQ(model.tiles, tiles);
    // Export and save are missing here because there is no data yet. The extra parentheses around
    // the list keep the preprocessor from splitting the macro arguments at the commas inside the
    // braces.
    EXPECT_EQ(labels(model.buttons),
              (QStringList{"Create new dataset…", "Import Excel or CSV", "Reload sample", "Preview rows"}));
    EXPECT_FALSE(model.savedLine.has_value());
    EXPECT_FALSE(model.errorText.has_value());
    ASSERT_TRUE(model.verdict.has_value());
    EXPECT_EQ(*model.verdict, (LineText{"exclamationmark.triangle", "Waiting for data",
                                        "Create a blank dataset or choose an Excel or CSV file.", LineTint::orange}));
    EXPECT_TRUE(model.warnings.empty());
}

TEST(ImportScreen, LoadedDataSetVerdictButtonsAndWorksheet) {
    ImportedDataset data = wide(1, 1);
    data.name = "One";
    data.importMetadata.sourceKind = ImportSourceKind::xlsx;
    data.importMetadata.worksheetName = "Responses";
    ImportDataModel model = importDataModel(data, std::nullopt, std::nullopt);
    EXPECT_EQ(model.cardTag, "XLSX");
    // Index 3 is the Source tile. Its detail shows the worksheet name when there is one.
    EXPECT_EQ(model.tiles[3], (TileText{"Source", "XLSX", "Responses", "doc"}));
    // Loaded data appends two buttons and leaves the first four where they were, so index 4 below
    // is "Export CSV…".
    EXPECT_EQ(labels(model.buttons), (QStringList{"Create new dataset…", "Import Excel or CSV", "Reload sample",
                                                  "Preview rows", "Export CSV…", "Save project…"}));
    EXPECT_TRUE(model.buttons[0].prominent);
    EXPECT_FALSE(model.buttons[1].prominent);
    EXPECT_EQ(model.buttons[4].symbol, "square.and.arrow.up");
    // No singular forms.
    EXPECT_EQ(*model.verdict, (LineText{"checkmark.seal", "Import ready for review",
                                        "One has 1 cases and 1 variables. Preview the rows, then confirm variable "
                                        "roles before interpreting results.",
                                        LineTint::brand}));
    // The kind is still xlsx, so it is the missing worksheet name, not the file type, that brings
    // back "Local file".
    data.importMetadata.worksheetName.reset();
    EXPECT_EQ(importDataModel(data, std::nullopt, std::nullopt).tiles[3].detail, "Local file");
}

TEST(ImportScreen, ShowsTheFirstThreeIssuesWhateverTheirSeverity) {
    ImportedDataset data = wide(2, 3);
    for (int i = 1; i <= 5; ++i) {
        // Only the second issue is an error. It must come out with the same title, symbol and tint
        // as the warnings, and it must not move ahead of issue 1.
        data.importMetadata.issues.push_back({.severity = i == 2 ? ImportReadinessSeverity::error : ImportReadinessSeverity::warning,
                                              .message = "Issue " + std::to_string(i)});
    }
    const ImportDataModel model = importDataModel(data, std::nullopt, std::nullopt);
    // Stops the test before the loop below reads indexes 0 to 2 of a shorter list.
    ASSERT_EQ(model.warnings.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model.warnings[i], (LineText{"exclamationmark.triangle", "Import warning",
                                               QStringLiteral("Issue %1").arg(i + 1), LineTint::orange}));
    }
}

TEST(ImportScreen, PendingErrorHidesTheVerdictButNotTheSavedLine) {
    ImportedDataset data = wide(2, 3);
    // This issue would normally be listed as a warning, so the empty warning list below shows that
    // a pending error hides the warnings along with the verdict.
    data.importMetadata.issues.push_back({.message = "Row 3 has 1 fewer field(s)"});
    const ImportDataModel model = importDataModel(data, QStringLiteral("Saved study.vtq."), QStringLiteral("Export cancelled."));
    EXPECT_EQ(model.errorText, QStringLiteral("Export cancelled."));
    EXPECT_FALSE(model.verdict.has_value());
    EXPECT_TRUE(model.warnings.empty());
    ASSERT_TRUE(model.savedLine.has_value());
    EXPECT_EQ(*model.savedLine, (LineText{"checkmark.seal", "Saved", "Saved study.vtq.", LineTint::green}));
}

// ---- Data preview ----

TEST(DataPreviewScreen, TagAndCaptionCountWholeDataSetAndShownPart) {
    struct Case {
        size_t columns, rows;
        const char* tag;
        int shownRows, shownColumns;
        const char* caption;
    };
    // Rows and columns are limited separately: 30 columns by 500 rows is cut to 9 and 14, while 4
    // by 0 keeps its 4 columns and shows 0 rows. The tag gives the full size, the caption the
    // shown part.
    for (const Case& c : {Case{30, 500, "500 rows, 30 columns", 14, 9, "Showing the first 14 rows and 9 columns."},
                          Case{4, 0, "0 rows, 4 columns", 0, 4, "Showing the first 0 rows and 4 columns."},
                          Case{1, 1, "1 rows, 1 columns", 1, 1, "Showing the first 1 rows and 1 columns."}}) {
        const DataPreviewModel model = dataPreviewModel(wide(c.columns, c.rows), false);
        EXPECT_EQ(model.cardTag, c.tag);
        EXPECT_EQ(model.shownRows, c.shownRows);
        EXPECT_EQ(model.shownColumns, c.shownColumns);
        EXPECT_EQ(model.caption, c.caption);
        // Columns without rows still count as loaded data, as the 4 by 0 case checks. The empty
        // state is for a data set with no columns either.
        EXPECT_FALSE(model.emptyState.has_value());
        EXPECT_EQ(model.title, "Data preview");
        EXPECT_EQ(model.cardTitle, "Import preview");
    }
}

TEST(DataPreviewScreen, EmptyAndEditableModes) {
    const DataPreviewModel empty = dataPreviewModel(StudioState::emptyDataset(), false);
    EXPECT_EQ(empty.cardTag, "0 rows, 0 columns");
    ASSERT_TRUE(empty.emptyState.has_value());
    EXPECT_EQ(*empty.emptyState, (LineText{"square.and.arrow.down", "No data is loaded",
                                           "Create a blank dataset or import a file. Use the sidebar or Data menu to begin.",
                                           LineTint::brand}));
    // With nothing loaded there is no readiness report at all, rather than a report full of zeros.
    EXPECT_FALSE(empty.readiness.has_value());

    const DataPreviewModel noColumns = dataPreviewModel(StudioState::emptyDataset(), true);
    EXPECT_TRUE(noColumns.editable);
    EXPECT_EQ(noColumns.editEyebrow, "PROJECT");
    EXPECT_EQ(noColumns.editTitle, "Edit dataset");
    EXPECT_EQ(noColumns.editLine, "Type in the table. Set names, rows, and columns in the panel on the right, like a spreadsheet.");
    // Without columns the editor has no grid to draw; the 2 by 2 data set on the next line gets
    // one.
    EXPECT_FALSE(noColumns.showsGrid);
    EXPECT_TRUE(dataPreviewModel(wide(2, 2), true).showsGrid);
}

// The readiness report of a CSV with a duplicate header, a short row and "N/A" cells, read by
// the real importer. Counts worked out by hand from the fixture's six data rows.
TEST(DataPreviewScreen, ReadinessReportOfAFileWithStructuralProblems) {
    StudioState state;
    state.importData(fixture("preview/readiness.csv"));
    // The streamed message is evaluated only when the assertion fails, which is when the error
    // holds a value, so the dereference does not touch an empty optional.
    ASSERT_FALSE(state.importError().has_value()) << state.importError()->toStdString();
    const DataPreviewModel model = dataPreviewModel(state.dataset(), false);
    ASSERT_TRUE(model.readiness.has_value());
    // A reference into the model, which must therefore outlive it.
    const ReadinessReportText& r = *model.readiness;
    EXPECT_EQ(r.title, "Import readiness");
    EXPECT_EQ(r.tag, "2 warnings");
    // Six data rows of five columns make 30 cells. The same totals come from the column table: 6 +
    // 4 + 4 + 4 + 4 = 22 values and 0 + 2 + 2 + 2 + 2 = 8 missing.
    EXPECT_EQ(r.summary, "30 cells read: 22 with values, 8 missing.");
    ASSERT_EQ(r.structural.size(), 2u);
    EXPECT_EQ(r.structural[0], (LineText{"exclamationmark.triangle", "Duplicate header",
                                         "Duplicate header score at column 3 was renamed score 2.", LineTint::orange}));
    EXPECT_EQ(r.structural[1].title, "Row width differs");
    EXPECT_EQ(r.structural[1].detail, "Row 4 has 3 fewer field(s) than the header; missing cells were padded as blank.");
    EXPECT_EQ(r.markers.title, "Missing-value markers seen");
    // 5 + 3 gives the 8 missing cells of the summary. The three cells padded in the short row are
    // counted among the blank ones.
    EXPECT_EQ(r.markers.detail,
              "(blank) in 5 cells, n/a in 3 cells. These cells count as missing in every analysis.");

    // Rows 1 and 6 are complete and not listed.
    EXPECT_EQ(r.rowTable.headers,
              (QStringList{"Row", "Source line", "Values", "Missing", "Fields read", "Padded", "Cut"}));
    // The source line is the row number plus 1 because of the header. Values and missing add up to
    // 5 in each row, for example 2 + 3 in the short one.
    const QList<QStringList> rows = {
        {"2", "3", "3", "2", "5", "0", "0"},
        {"3", "4", "2", "3", "2", "3", "0"},
        {"4", "5", "4", "1", "5", "0", "0"},
        {"5", "6", "3", "2", "5", "0", "0"},
    };
    EXPECT_EQ(r.rowTable.rows, rows);
    EXPECT_EQ(r.rowTable.note, "4 of 6 rows have missing cells or a different width (1 row padded, 0 rows cut).");

    // The dash stands both for a column without markers, such as id, and for one without a number
    // range, such as group. The marker counts add up to the file's totals: n/a 2 + 1 = 3, blank 1
    // + 2 + 2 = 5.
    const QList<QStringList> columns = {
        {"1", "id", "6", "0", "6", "6", "0", "—", "1 – 6 (mean 3.50)"},
        {"2", "score", "4", "2", "4", "4", "0", "n/a in 2 cells", "2 – 5 (mean 3.50)"},
        {"3", "score 2", "4", "2", "4", "4", "0", "(blank) in 1 cell, n/a in 1 cell", "2 – 5 (mean 3.50)"},
        {"4", "group", "4", "2", "2", "0", "4", "(blank) in 2 cells", "—"},
        {"5", "note", "4", "2", "4", "0", "4", "(blank) in 2 cells", "—"},
    };
    EXPECT_EQ(r.columnTable.rows, columns);
}

TEST(DataPreviewScreen, CleanDataSetSaysSo) {
    // The report is built from the import metadata alone, without the cells, so the test helper
    // has to fill that metadata as an import would.
    const ReadinessReportText r = readinessReport(wide(2, 3).importMetadata);
    EXPECT_EQ(r.tag, "No warnings");
    // The structural list is not left empty when there is nothing to report; it holds one line
    // that says so.
    ASSERT_EQ(r.structural.size(), 1u);
    EXPECT_EQ(r.structural[0].title, "No structural warnings");
    EXPECT_EQ(r.markers.title, "No missing-value markers seen");
    EXPECT_TRUE(r.rowTable.rows.isEmpty());
    EXPECT_EQ(r.rowTable.note, "All 3 rows are complete and 2 fields wide.");
}

TEST(DataPreviewScreen, RowTableListsAtMostFiftyRows) {
    // Column "a" is blank in all 80 rows and "b" is filled, so each row has one missing cell and
    // belongs in the table. Both fields are present, hence no padded or cut rows.
    ImportedDataset data = datasetOf({{"a", std::vector<std::string>(80, "")}, {"b", sequence(80)}});
    const ReadinessReportText r = readinessReport(data.importMetadata);
    // The limit cuts the listed rows but not the count in the note, which still says 80 of 80.
    EXPECT_EQ(r.rowTable.rows.size(), 50);
    EXPECT_EQ(r.rowTable.note,
              "80 of 80 rows have missing cells or a different width (0 rows padded, 0 rows cut). The first 50 are listed.");
}

// ---- The table model ----

TEST(DataPreviewTable, LimitsShortRowsAndNoCopies) {
    StudioState state;
    // Larger than both preview limits, so the 14 rows and 9 columns below come from the limits and
    // not from the data.
    ImportedDataset data = wide(30, 500);
    zentra::testing::editRows(data, [](auto& rows) {
        // Leaves indexes 0 to 2 in the third row. Column 2 is then its last real cell, and column
        // 5 lies past its end though the header has a name for it.
        rows[2].resize(3);  // a row shorter than the headers
        rows[0][1] = "two\nlines";
    });
    state.dataset.set(data);
    DataPreviewTableModel preview(state, {DataPreviewLimits::rows, DataPreviewLimits::columns});
    EXPECT_EQ(preview.rowCount(), 14);
    EXPECT_EQ(preview.columnCount(), 9);
    EXPECT_EQ(preview.headerData(8, Qt::Horizontal).toString(), "c9");
    // Row index 2 is the third row, and the sequence counts from 1, so the cell reads "3".
    EXPECT_EQ(preview.data(preview.index(2, 2)).toString(), "3");
    EXPECT_EQ(preview.data(preview.index(2, 5)).toString(), "");  // missing trailing entry
    // The line break is shown as a space, so the cell's text stays on one line.
    EXPECT_EQ(preview.data(preview.index(0, 1)).toString(), "two lines");
    // One read for each of the three data() calls above, including the one past the short row's
    // end. Building the model and asking for counts and headers read no cells; a copy of the table
    // would raise this number.
    EXPECT_EQ(preview.displayReads(), 3);

    // Empty limits mean the whole data set is shown.
    DataPreviewTableModel full(state, {});
    EXPECT_EQ(full.rowCount(), 500);
    EXPECT_EQ(full.columnCount(), 30);
    // Row headers count from 1, so section 499 is labelled 500.
    EXPECT_EQ(full.headerData(499, Qt::Vertical).toInt(), 500);

    // A cell edit keeps the shape: views are told to repaint, not reset.
    QSignalSpy resets(&full, &QAbstractItemModel::modelReset);
    // Both spies watch the full model and have to exist before the edit, because a spy records
    // only signals sent after it was made.
    QSignalSpy changes(&full, &QAbstractItemModel::dataChanged);
    // The edit goes through the window state, and the model, which was given no new data itself,
    // has to notice it and signal the change.
    state.dataset.edit([](ImportedDataset& d) { d.setCell(0, 0, "edited"); });
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(full.data(full.index(0, 0)).toString(), "edited");
    // The size changes from 500 by 30 to 3 by 2, so old indexes no longer fit and a reset is due
    // instead of a repaint.
    state.dataset.set(wide(2, 3));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(full.rowCount(), 3);
    // The preview model follows the same state. Two columns are below its limit of nine, so the
    // limit is a maximum and not a fixed width.
    EXPECT_EQ(preview.columnCount(), 2);
}
