#pragma once

// Turns what an importer read (a header row and records of any width) into repaired header
// names, rows of exactly one cell per header, and the import readiness report. Pure functions:
// nothing here reads files, classifies columns or fails; bad input shows only as issues and counts.

#include "core/model/column_profile.h"
#include "core/model/import_readiness.h"
#include "core/model/imported_dataset.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra::ImportReadinessBuilder {

struct NormalizedHeaders {
    std::vector<std::string> headers{};
    std::vector<ImportReadinessIssue> issues{};  // header issues in column order
};

struct NormalizedRows {
    std::vector<std::vector<std::string>> rows{};               // each exactly columnCount cells
    std::vector<ImportRowNormalizationReport> reports{};        // parallel to rows
};

// Trims every header cell, names blank ones "Column n" and renames repeats "name 2", "name 3", ...
// No two columns ever end up with the same name: a generated name already in use is skipped.
NormalizedHeaders normalizedHeaders(const std::vector<std::string>& headerCells);

// Drops records without a meaningful cell, and cuts or pads the others to columnCount cells.
NormalizedRows normalizeRows(std::vector<ImportSourceRow> records, std::int64_t columnCount);

// One record brought to columnCount cells (cut at the end or padded with empty texts).
std::vector<std::string> normalize(std::vector<std::string> cells, std::int64_t columnCount);

// The number of cells that are not missing.
std::int64_t meaningfulValueCount(const std::vector<std::string>& cells);

// The full report. Issues: those passed in, then one row-width issue per report that has a
// mismatch. Rows beyond the reports get made-up reports (source row i + 2, header width).
ImportReadinessMetadata metadata(ImportSourceKind sourceKind, std::optional<std::string> worksheetName,
                                 const std::vector<std::string>& headers,
                                 const std::vector<std::vector<std::string>>& rows,
                                 const std::vector<ImportRowNormalizationReport>& rowReports,
                                 std::vector<ImportReadinessIssue> issues);

// The same for the cells of a data set (its name, variables and report are not read).
ImportReadinessMetadata metadata(ImportSourceKind sourceKind, std::optional<std::string> worksheetName,
                                 const ImportedDataset& dataset,
                                 const std::vector<ImportRowNormalizationReport>& rowReports,
                                 std::vector<ImportReadinessIssue> issues);

// Width reports of a data set's rows as they stand: source row i + 2, the row's width against
// the header width.
std::vector<ImportRowNormalizationReport> rowReports(const ImportedDataset& dataset);

// A profile of one of a data set's columns (blank cells for a column without stored cells).
ColumnProfile columnProfile(const ImportedDataset& dataset, std::int64_t column);

// Every column of a data set profiled once (a named column without cells as blanks). Each
// column is profiled by one thread alone, on up to all cores, so the profiles are the same for
// any number of threads.
struct ProfiledColumns {
    std::vector<ColumnProfile> profiles{};
    // The missing cells of each row within its width, as metadata() counts them.
    std::vector<std::int64_t> rowMissing{};
};
ProfiledColumns profileColumns(const ImportedDataset& dataset);
// The same for a data set just read: the numbers the profiles read go to the columns that are
// mostly numbers (what analyses ask for), so nobody reads those cells again.
// `tallies`, when given, hold for columns kept as numbers the figures kept as their rows were
// read (one a column, or nothing), which are not read again.
ProfiledColumns profileColumnsKeepingNumbers(ImportedDataset& dataset,
                                             const std::vector<std::optional<NumberTally>>* tallies = nullptr);

// The report from profiles already made (profileColumns of the same data set).
ImportReadinessMetadata metadata(ImportSourceKind sourceKind, std::optional<std::string> worksheetName,
                                 const ImportedDataset& dataset, const ProfiledColumns& profiled,
                                 const std::vector<ImportRowNormalizationReport>& rowReports,
                                 std::vector<ImportReadinessIssue> issues);

// The report from the parts an importer gathered as it read: one summary per data row and per
// column, and the issues (header issues first, then the row-width issues in row order).
ImportReadinessMetadata metadata(ImportSourceKind sourceKind, std::optional<std::string> worksheetName,
                                 std::int64_t headerCount, std::vector<ImportRowSummary> rowSummaries,
                                 std::vector<ImportColumnSummary> columnSummaries,
                                 std::vector<ImportReadinessIssue> issues);

// One data row's summary (dataRowIndex 1-based) from its width report and its missing cells.
ImportRowSummary rowSummary(std::int64_t dataRowIndex, const ImportRowNormalizationReport& widths,
                            std::int64_t missingCount, std::int64_t headerCount);

// One column's summary; index is 0-based, a row too short to reach it counts as a blank cell.
ImportColumnSummary columnSummary(std::int64_t index, const std::string& header,
                                  const std::vector<std::vector<std::string>>& rows);
// The same from the column's profile, for importers that profile the cells as they read them.
ImportColumnSummary columnSummary(std::int64_t index, const std::string& header, const ColumnProfile& profile);

// Minimum, maximum and mean (summed first to last); absent for no values.
std::optional<NumericSummary> makeNumericSummary(const std::vector<double>& values);

// A warning about the file as a whole, in the reader's words.
ImportReadinessIssue fileNoteIssue(std::string message);

// The row-width issue of one report, if its width differed from the header row.
std::optional<ImportReadinessIssue> rowColumnMismatchIssue(const ImportRowNormalizationReport& report);

// The row-width issues of an import, gathered row by row in source order in bounded memory: the
// first kRowsWithSentence rows whose width differs each get their own sentence, every later one
// is counted under its shape (so many more or fewer fields), and each shape becomes one issue
// that names its first few rows and how many more there are. A file of millions of ragged rows
// so costs a few dozen issues, not a sentence per row.
class RowWidthIssues {
public:
    static constexpr std::size_t kRowsWithSentence = 100;
    static constexpr std::size_t kShapesShown = 20;
    static constexpr std::size_t kRowsNamed = 5;

    void add(const ImportRowNormalizationReport& report);
    // The issues in order: the rows with a sentence of their own, then one per shape in the order
    // first met, then the rows of any further shapes together.
    std::vector<ImportReadinessIssue> issues() const;

private:
    struct Shape {
        std::int64_t extra = 0;
        std::int64_t padded = 0;
        std::int64_t expected = 0;
        std::int64_t actual = 0;
        std::int64_t rows = 0;
        std::vector<std::int64_t> firstRows;  // at most kRowsNamed
    };
    static void count(Shape& shape, std::int64_t sourceRow);

    std::vector<ImportReadinessIssue> sentences_;
    std::vector<Shape> shapes_;  // at most kShapesShown
    Shape others_;               // rows of the shapes past kShapesShown
};

}  // namespace zentra::ImportReadinessBuilder
