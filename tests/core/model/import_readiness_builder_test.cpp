/*
 * Exercises the steps that turn raw header and row cells into a readiness report. Headers are
 * repaired to unique names, rows are brought to the header width with one report for each kept
 * row, and metadata joins both results with column summaries, cell counts and issues. The
 * full-report test chains these steps as an import would; the others call a step with small
 * literal inputs. Two tests draw random cells from fixed seeds and compare the result with a plain
 * set, so a failure repeats on the same build.
 */
#include "core/model/import_readiness_builder.h"

#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace zentra;
namespace Builder = zentra::ImportReadinessBuilder;

namespace {

using Strings = std::vector<std::string>;

// Keeps the order of the issues, so one comparison of the result checks their number, wording and
// order together.
std::vector<std::string> messages(const std::vector<ImportReadinessIssue>& issues) {
    std::vector<std::string> texts;
    for (const auto& issue : issues) texts.push_back(issue.message);
    return texts;
}

}  // namespace

TEST(HeaderRepair, WorkedExample) {
    // Cells are trimmed before they are compared, so the first two collide on id. Score and score
    // both survive because the comparison is case-sensitive, and the last id becomes id 3 because
    // id 2 is already in use.
    const auto result = Builder::normalizedHeaders({" id ", "id", "", "Score", "score", "id"});
    EXPECT_EQ(result.headers, (Strings{"id", "id 2", "Column 3", "Score", "score", "id 3"}));
    // Stops the test here when the count is wrong, since the indexing below would otherwise read
    // past the end of the list.
    ASSERT_EQ(result.issues.size(), 3u);
    EXPECT_EQ(messages(result.issues), (Strings{"Duplicate header id at column 2 was renamed id 2.",
                                                "Column 3 had a blank header and was named Column 3.",
                                                "Duplicate header id at column 6 was renamed id 3."}));
    const auto& blank = result.issues[1];
    EXPECT_EQ(blank.kind, ImportReadinessIssueKind::emptyHeader);
    EXPECT_EQ(blank.severity, ImportReadinessSeverity::warning);
    // Column indexes in issues count from one, and the header field carries the repaired name
    // rather than the source text.
    EXPECT_EQ(blank.columnIndex, 3);
    EXPECT_EQ(blank.header, "Column 3");
    // Tests whether the optionals are set, not their values: a header issue has no row, so even a
    // stored zero would fail here.
    EXPECT_FALSE(blank.sourceRowNumber || blank.expectedColumnCount || blank.actualColumnCount);
    EXPECT_EQ(result.issues[2].kind, ImportReadinessIssueKind::duplicateHeader);
    EXPECT_EQ(result.issues[2].columnIndex, 6);
    EXPECT_EQ(result.issues[2].header, "id 3");
}

TEST(HeaderRepair, EdgeCases) {
    EXPECT_TRUE(Builder::normalizedHeaders({}).headers.empty());
    EXPECT_TRUE(Builder::normalizedHeaders({}).issues.empty());

    // All three cells trim to the same text; the first keeps the plain name and raises no issue,
    // which leaves two issues for three cells.
    auto spaced = Builder::normalizedHeaders({" a", "a ", "a"});
    EXPECT_EQ(spaced.headers, (Strings{"a", "a 2", "a 3"}));
    ASSERT_EQ(spaced.issues.size(), 2u);
    EXPECT_EQ(spaced.issues[0].columnIndex, 2);
    EXPECT_EQ(spaced.issues[1].columnIndex, 3);

    // A generated name uses the position of its own column, so the blank in column 2 becomes
    // Column 2 and does not meet the real Column 1.
    auto generatedTaken = Builder::normalizedHeaders({"Column 1", ""});
    EXPECT_EQ(generatedTaken.headers, (Strings{"Column 1", "Column 2"}));
    EXPECT_EQ(messages(generatedTaken.issues), (Strings{"Column 2 had a blank header and was named Column 2."}));

    // Names are given from left to right. The blank takes Column 1 first, so the real header with
    // that text is the one that counts as the duplicate and is renamed.
    auto blankFirst = Builder::normalizedHeaders({"", "Column 1"});
    EXPECT_EQ(blankFirst.headers, (Strings{"Column 1", "Column 1 2"}));
    EXPECT_EQ(messages(blankFirst.issues), (Strings{"Column 1 had a blank header and was named Column 1.",
                                                    "Duplicate header Column 1 at column 2 was renamed Column 1 2."}));

    // A blank cell whose generated name repeats an earlier header raises only the blank issue.
    auto blankRepeat = Builder::normalizedHeaders({"Column 2", ""});
    EXPECT_EQ(blankRepeat.headers, (Strings{"Column 2", "Column 2 2"}));
    ASSERT_EQ(blankRepeat.issues.size(), 1u);
    EXPECT_EQ(blankRepeat.issues[0].kind, ImportReadinessIssueKind::emptyHeader);
}

TEST(HeaderRepair, NeverLeavesTwoColumnsWithOneName) {
    // The second cell is renamed a 2 before the third cell is reached. The third, although unique
    // in the source, is now the repeat, and its suffix goes after its whole text: a 2 2.
    auto result = Builder::normalizedHeaders({"a", "a", "a 2"});
    EXPECT_EQ(result.headers, (Strings{"a", "a 2", "a 2 2"}));
    EXPECT_EQ(messages(result.issues), (Strings{"Duplicate header a at column 2 was renamed a 2.",
                                                "Duplicate header a 2 at column 3 was renamed a 2 2."}));

    // The first repeat of a cannot take a 2, which a source header holds, so it moves on to a 3
    // and the next repeat to a 4.
    result = Builder::normalizedHeaders({"a 2", "a", "a", "a"});
    EXPECT_EQ(result.headers, (Strings{"a 2", "a", "a 3", "a 4"}));

    // Random headers drawn from a tiny vocabulary that invites every kind of collision.
    std::mt19937 generator(7);
    // Holds names that the repair itself can produce, such as a 2 2 and Column 2 2, so that a
    // generated name can meet a real one whichever comes first.
    const Strings vocabulary{"a", "a 2", "a 3", "a 2 2", "", " ", "Column 1", "Column 2", "Column 2 2", "b"};
    std::uniform_int_distribution<size_t> pick(0, vocabulary.size() - 1);
    for (int trial = 0; trial < 500; ++trial) {
        // The width cycles from 1 to 12 cells: trial 0 has one, trial 11 has twelve, and trial 12
        // starts again at one.
        Strings cells(1 + trial % 12);
        for (auto& cell : cells) cell = vocabulary[pick(generator)];
        const auto names = Builder::normalizedHeaders(cells).headers;
        // The repair may rename a column but not drop or add one, because names belong to columns
        // by position.
        ASSERT_EQ(names.size(), cells.size());
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    }
}

TEST(RowNormalisation, DropsEmptyRecordsAndBringsTheRestToWidth) {
    // Each entry pairs a source row number with its cells. Row 3 holds nothing but missing markers
    // and row 6 has no cells, so both are dropped; row 4 is cut on the right and row 5 is filled
    // with blanks.
    const auto result = Builder::normalizeRows({{2, {"1", "2", "3"}},
                                                {3, {"", " NA ", "null", "-"}},
                                                {4, {"a", "b", "c", "d", "e"}},
                                                {5, {"x"}},
                                                {6, {}}},
                                               3);
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[1], (Strings{"a", "b", "c"}));
    EXPECT_EQ(result.rows[2], (Strings{"x", "", ""}));
    ASSERT_EQ(result.reports.size(), 3u);
    // The arguments are the source row number, the width found and the width wanted; the extra and
    // padded counts follow from the two widths.
    EXPECT_EQ(result.reports[0], ImportRowNormalizationReport(2, 3, 3));
    EXPECT_EQ(result.reports[1], ImportRowNormalizationReport(4, 5, 3));  // row 3 dropped: numbers skip
    EXPECT_EQ(result.reports[2], ImportRowNormalizationReport(5, 1, 3));

    // The issue is derived from the report alone: 5 fields against 3 wanted gives 2 more.
    const auto wide = Builder::rowColumnMismatchIssue(result.reports[1]);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->message, "Row 4 has 2 more field(s) than the header; extra values were not imported.");
    EXPECT_EQ(wide->kind, ImportReadinessIssueKind::rowColumnMismatch);
    EXPECT_EQ(wide->sourceRowNumber, 4);
    EXPECT_EQ(wide->expectedColumnCount, 3);
    EXPECT_EQ(wide->actualColumnCount, 5);
    EXPECT_FALSE(wide->columnIndex || wide->header);

    const auto narrow = Builder::rowColumnMismatchIssue(result.reports[2]);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->message, "Row 5 has 2 fewer field(s) than the header; missing cells were padded as blank.");
    // Equal widths give an empty optional, so a row that fits adds nothing to the issue list.
    EXPECT_FALSE(Builder::rowColumnMismatchIssue(result.reports[0]));

    // With a width of zero both cells are cut, giving 2 extra fields, yet the row stays: whether a
    // row is empty is judged from its source cells, not from what is left after cutting.
    const auto zero = Builder::normalizeRows({{2, {"a", "b"}}}, 0);
    ASSERT_EQ(zero.rows.size(), 1u);
    EXPECT_TRUE(zero.rows[0].empty());
    EXPECT_EQ(zero.reports[0].extraFieldCount, 2);

    // The blank and N/A are missing, while 0 is a real value, so x and 0 make two.
    EXPECT_EQ(Builder::meaningfulValueCount({"", "x", "N/A", "0"}), 2);
}

TEST(ReadinessReport, ColumnSummaryOfMixedCells) {
    const std::vector<Strings> rows{{"1"}, {" 2 "}, {"x"}, {""}, {"N/A"}};
    // The column argument counts from zero but the summary reports it from one. Of the five cells
    // three are present, split into two numbers and one text, and two are missing.
    const auto column = Builder::columnSummary(0, "v", rows);
    EXPECT_EQ(column.columnIndex, 1);
    EXPECT_EQ(column.nonMissingCount, 3);
    EXPECT_EQ(column.numericCount, 2);
    EXPECT_EQ(column.textCount, 1);
    EXPECT_EQ(column.missingCount, 2);
    // Markers are counted under their lower-cased form, and an empty cell under the label (blank).
    EXPECT_EQ(column.observedMissingMarkers, (std::map<std::string, std::int64_t>{{"(blank)", 1}, {"n/a", 1}}));
    // Samples keep the raw cell text with its padding, although the same cell was trimmed to be
    // read as a number.
    EXPECT_EQ(column.sampleValues, (Strings{"1", " 2 ", "x"}));
    // The text cell x takes no part, so the summary rests on 1 and 2 alone.
    EXPECT_EQ(column.numericSummary, (NumericSummary{1, 2, 1.5}));

    const std::vector<Strings> answers{{"Yes"}, {"yes"}, {"YES "}, {"No"}, {"no"}, {"Maybe"}};
    const auto categorical = Builder::columnSummary(0, "a", answers);
    // Distinct values are compared trimmed and lower-cased: the first three cells are one value,
    // the two spellings of no another, and Maybe the third.
    EXPECT_EQ(categorical.uniqueNonMissingCount, 3);
    // Samples, unlike the unique count, keep different spellings apart. The list stops at four
    // entries, before the later cells are reached.
    EXPECT_EQ(categorical.sampleValues, (Strings{"Yes", "yes", "YES ", "No"}));
    // A column without any number has no summary at all, rather than one filled with zeros.
    EXPECT_FALSE(categorical.numericSummary);

    // The smallest value is not in the first row, so the summary cannot rely on the cells arriving
    // in order.
    EXPECT_EQ(Builder::columnSummary(0, "n", {{"3"}, {"1"}, {"2"}}).numericSummary, (NumericSummary{1, 3, 2}));
    EXPECT_FALSE(Builder::makeNumericSummary({}));

    // A short row counts as a blank cell of the column it does not reach.
    const auto shortRow = Builder::columnSummary(1, "b", {{"1", "2"}, {"3"}});
    EXPECT_EQ(shortRow.missingCount, 1);
    EXPECT_EQ(shortRow.observedMissingMarkers.at("(blank)"), 1);
}

// Distinct values are counted by several paths (short texts as keys, ascending runs, long texts
// by position, cells met again); each column below must agree with a plain set of the trimmed,
// lower-cased non-missing cells.
TEST(ReadinessReport, UniqueCountsAgreeWithASetOfNormalForms) {
    std::mt19937 random(11);
    // Gives a value from 0 to n - 1; n must be above zero because it is the divisor.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Fills with zeros on the left, so padded(7, 7) is 0000007 and texts of one width sort as
    // their numbers do. The lower bound of zero keeps a number longer than the width from turning
    // into a huge unsigned fill length.
    const auto padded = [](int value, int width) {
        std::string text = std::to_string(value);
        return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') + text;
    };
    std::vector<std::pair<std::string, Strings>> columns;
    Strings ids;  // ascending across a change of length, ending on the last id again
    for (int i = 1; i <= 3000; ++i) ids.push_back(std::to_string(i));
    ids.push_back(" 3000");  // the same text as the cell before once trimmed
    columns.emplace_back("ascending ids", ids);
    // Takes the repeated last id off again, so the next column has the plain run followed by
    // random ids only.
    ids.pop_back();
    // Draws from 1 to 4000, so an id may repeat one of the 3000 in the run or be new.
    for (int i = 0; i < 500; ++i) ids.push_back(std::to_string(1 + pick(4000)));
    columns.emplace_back("ascending ids then ids met before", ids);
    Strings codes;  // the same with codes of nine to sixteen bytes
    for (int i = 1; i <= 2000; ++i) codes.push_back("ID-" + padded(i, 7));
    // Differs from the last code in letter case only, so the unique count must stay at 2000.
    codes.push_back("id-" + padded(2000, 7));
    columns.emplace_back("ascending codes", codes);
    // Draws from 0 to 2499: values 1 to 2000 repeat a code of the run in the other case, and the
    // rest are new.
    for (int i = 0; i < 300; ++i) codes.push_back("id-" + padded(pick(2500), 7));
    columns.emplace_back("ascending codes then codes met before", codes);
    Strings mixed;  // short, wide and long texts in varying case and padding, with markers
    const Strings words{"Alpha", "beta", "GAMMA", " delta ", "Äpfel", "äpfel", "NA", "", "Ω", "x\u0301"};
    for (int i = 0; i < 60000; ++i) {
        std::string cell = words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))];
        // Shapes 0 and 3 leave the word bare, which lets the missing markers through unchanged; 1
        // adds a number and 2 makes a long text.
        const int shape = pick(4);
        if (shape == 1) cell += std::to_string(pick(40000));
        if (shape == 2) cell += " and a longer answer " + std::to_string(pick(20000));
        // About one cell in five gets padding on both sides, so equal words also arrive as
        // different raw texts.
        if (pick(5) == 0) cell = " " + cell + "\t";
        mixed.push_back(cell);
    }
    columns.emplace_back("mixed", mixed);

    for (const auto& [name, cells] : columns) {
        std::set<std::string> normal;
        for (const auto& cell : cells) {
            // Missing cells are left out before the normal form is taken, or the markers would add
            // to the distinct values.
            if (!MissingValue::isMissing(cell)) normal.insert(Text::trimmedLowercased(cell));
        }
        std::vector<Strings> rows;
        for (const auto& cell : cells) rows.push_back({cell});
        EXPECT_EQ(Builder::columnSummary(0, name, rows).uniqueNonMissingCount, static_cast<std::int64_t>(normal.size()))
            << name;
    }
}

TEST(ReadinessReport, NonFiniteNumbersCountAsText) {
    // The text 1e400 is beyond the range of a double, so it is treated like the written
    // infinities. One such value let in as a number would make the summary infinite.
    const auto column = Builder::columnSummary(0, "v", {{"1"}, {"Inf"}, {"-infinity"}, {"1e400"}, {"3"}});
    EXPECT_EQ(column.numericCount, 2);
    EXPECT_EQ(column.textCount, 3);
    EXPECT_EQ(column.numericSummary, (NumericSummary{1, 3, 2}));
}

TEST(ReadinessReport, FullReportCountsAndIssueOrder) {
    const auto headers = Builder::normalizedHeaders({"id", "id", "score"});
    const auto rows = Builder::normalizeRows({{2, {"1", "a", "5"}}, {3, {"2", "b"}}, {4, {"3", "N/A", "", "x"}}}, 3);
    // Rows and reports are matched by position, so both must come from the same normalisation
    // call.
    const auto report = Builder::metadata(ImportSourceKind::csv, std::nullopt, headers.headers, rows.rows, rows.reports,
                                          headers.issues);
    EXPECT_EQ(report.sourceKind, ImportSourceKind::csv);
    EXPECT_EQ(report.rowCount, 3);
    EXPECT_EQ(report.columnCount, 3);
    EXPECT_EQ(report.expectedColumnCount, 3);
    // Three rows of three columns; the cut x of row 4 is not among them, and 9 cells less 3
    // missing leaves 6.
    EXPECT_EQ(report.totalCellCount, 9);
    EXPECT_EQ(report.missingCellCount, 3);  // padded blank in row 3, N/A and blank in row 4
    EXPECT_EQ(report.nonMissingCellCount, 6);
    EXPECT_EQ(report.observedMissingMarkers, (std::map<std::string, std::int64_t>{{"(blank)", 2}, {"n/a", 1}}));
    EXPECT_EQ(report.missingValueMarkers, MissingValue::displayMarkers());
    // Header issues come first and row issues follow in row order.
    EXPECT_EQ(messages(report.issues),
              (Strings{"Duplicate header id at column 2 was renamed id 2.",
                       "Row 3 has 1 fewer field(s) than the header; missing cells were padded as blank.",
                       "Row 4 has 1 more field(s) than the header; extra values were not imported."}));
    ASSERT_EQ(report.rowSummaries.size(), 3u);
    // The data row index counts kept rows from one, while the source number stays that of the
    // input, so the third row is source row 4.
    EXPECT_EQ(report.rowSummaries[2].dataRowIndex, 3);
    EXPECT_EQ(report.rowSummaries[2].sourceRowNumber, 4);
    EXPECT_EQ(report.rowSummaries[2].missingCount, 2);
    EXPECT_EQ(report.rowSummaries[2].nonMissingCount, 1);
    EXPECT_EQ(report.rowSummaries[1].paddedFieldCount, 1);
}

TEST(ReadinessReport, DegenerateShapes) {
    const auto noRows = Builder::metadata(ImportSourceKind::xlsx, "Sheet1", {"a", "b"}, {}, {},
                                          {{.message = "kept", .columnIndex = 1}});
    EXPECT_TRUE(noRows.rowSummaries.empty());
    EXPECT_EQ(noRows.totalCellCount, 0);
    EXPECT_EQ(noRows.missingCellCount, 0);
    // Columns are summarised from the headers even when there are no rows.
    ASSERT_EQ(noRows.columnSummaries.size(), 2u);
    EXPECT_EQ(noRows.columnSummaries[1].columnIndex, 2);
    EXPECT_EQ(noRows.columnSummaries[1].nonMissingCount, 0);
    EXPECT_TRUE(noRows.columnSummaries[1].sampleValues.empty());
    EXPECT_FALSE(noRows.columnSummaries[1].numericSummary);
    EXPECT_TRUE(noRows.observedMissingMarkers.empty());
    EXPECT_EQ(messages(noRows.issues), (Strings{"kept"}));
    EXPECT_EQ(noRows.worksheetName, "Sheet1");

    // Without headers the table has no width, so cells present in the rows count nowhere, though
    // each row still gets a summary.
    const auto noHeaders = Builder::metadata(ImportSourceKind::csv, std::nullopt, {}, {{"x"}, {"y", "z"}}, {}, {});
    EXPECT_TRUE(noHeaders.columnSummaries.empty());
    EXPECT_EQ(noHeaders.totalCellCount, 0);
    EXPECT_EQ(noHeaders.missingCellCount, 0);
    ASSERT_EQ(noHeaders.rowSummaries.size(), 2u);
    EXPECT_EQ(noHeaders.rowSummaries[1].nonMissingCount, 0);

    // Fewer reports than rows: the rest are made up from positions and the header width;
    // reports beyond the last row still give their issues.
    const auto partial = Builder::metadata(ImportSourceKind::unknown, std::nullopt, {"a", "b"}, {{"1", "2"}, {"3"}},
                                           {ImportRowNormalizationReport(7, 2, 2)}, {});
    EXPECT_EQ(partial.rowSummaries[0].sourceRowNumber, 7);
    // The second data row gets number 3: its position counted from one, plus one for the header
    // row.
    EXPECT_EQ(partial.rowSummaries[1].sourceRowNumber, 3);
    EXPECT_EQ(partial.rowSummaries[1].normalizedColumnCount, 2);
    EXPECT_EQ(partial.rowSummaries[1].paddedFieldCount, 1);
    EXPECT_TRUE(partial.issues.empty());  // made-up reports raise no issue

    // This report has no row to belong to, but its widths, 3 against 1, still give the message
    // about 2 extra fields.
    const auto extraReports = Builder::metadata(ImportSourceKind::unknown, std::nullopt, {"a"}, {},
                                                {ImportRowNormalizationReport(9, 3, 1)}, {});
    EXPECT_EQ(messages(extraReports.issues),
              (Strings{"Row 9 has 2 more field(s) than the header; extra values were not imported."}));
}
