#pragma once

// The data set every layer works on: a named grid of text cells, one header and one variable
// record per column, and the import readiness report. Cells stay the text the importer produced;
// numbers are derived on request so nothing is rounded on import.
//
// The cells are kept by column (see DatasetColumn). Copies share the columns, so a copy for an
// undo step or a worker costs nothing until one side edits a column, which then gets its own.
// A column's numbers are read from its texts once and kept until that column is edited.
//
// Rows need not be as wide as the header: data opened from a file written by hand may have rows
// that are short (their missing cells read as blank) or long (extra cells are kept, and saved,
// but belong to no column). Each row keeps its width until it is edited.

#include "core/model/data_variable.h"
#include "core/model/dataset_column.h"
#include "core/model/import_readiness.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

class ImportedDataset {
public:
    std::string name{};
    // One name per column. Adding or removing columns goes through the functions below, which
    // keep the cells in step; a name may be changed in place.
    std::vector<std::string> headers{};
    std::vector<DataVariable> variables{};
    ImportReadinessMetadata importMetadata{};

    std::int64_t rowCount() const { return static_cast<std::int64_t>(rowCount_); }
    std::int64_t columnCount() const { return static_cast<std::int64_t>(headers.size()); }

    // The cell's text, blank past the row's width; valid until the data set changes.
    std::string_view cell(std::int64_t row, std::int64_t column) const;
    // The cells the row holds: the header width unless the row was read short or long.
    std::int64_t rowWidth(std::int64_t row) const;
    // The row's cells, exactly rowWidth of them (a long row's extra cells included).
    std::vector<std::string> rowCells(std::int64_t row) const;
    // The column's cells as stored, for reading a whole column fast; null for a named column
    // that has no cells yet (every cell blank). Valid until the data set changes.
    const DatasetColumn* storedColumn(std::int64_t column) const {
        return column >= 0 && static_cast<std::size_t>(column) < columns_.size() ? columns_[static_cast<std::size_t>(column)].get()
                                                                              : nullptr;
    }
    // The index of the first column of that name.
    std::optional<std::int64_t> columnIndex(std::string_view name) const;

    // The cells of the first column whose header equals the name, one per row; a row too short
    // to reach the column gives the empty text. Unknown name: an empty list.
    std::vector<std::string> values(std::string_view name) const;
    // values() as views into the columns, valid while the data set is not changed.
    std::vector<std::string_view> cellViews(std::string_view name) const;

    // The column's numbers (MissingValue::numberIn of each cell): read on the first request,
    // then shared by every later one and by copies of the data set, until the column is edited.
    // Unknown column: nothing.
    std::shared_ptr<const ColumnNumbers> numbers(std::int64_t column) const;
    std::shared_ptr<const ColumnNumbers> numbers(std::string_view name) const;
    // numbers() one optional per row. Unknown name: an empty list.
    std::vector<std::optional<double>> numericValues(std::string_view name) const;

    // Numbers an importer already holds for a stored column, exactly what numbers() would read.
    void adoptNumbers(std::int64_t column, ColumnNumbers numbers);

    // Edits. A short row is first filled with blank cells to the header width.
    void setCell(std::int64_t row, std::int64_t column, std::string_view text);
    // One text per row for a whole column in one pass (setCell row by row would rebuild the
    // column once per row); rows past the list get the empty text. A row too short to reach the
    // column keeps its width when its new cell is blank and is filled out to the header width
    // otherwise, so each text stays in its own row.
    void setColumnCells(std::int64_t column, const std::vector<std::string>& cells);
    // Blank rows of the header width.
    void insertRows(std::int64_t at, std::int64_t count);
    void removeRows(std::int64_t at, std::int64_t count);
    // A blank column at the end: every row narrower than the new header width grows by one cell,
    // so a short row stays short by as many cells.
    void appendColumn(std::string header);
    // The column and its cells; a row that reaches past it loses one cell.
    void removeColumn(std::int64_t column);

    // Replaces every cell: one list per row, each of any width.
    void setRows(const std::vector<std::vector<std::string>>& rows);
    // Replaces every cell with full columns of equal length (an importer's output). More
    // columns than headers keeps the rest as cells of no column.
    void setColumns(std::vector<DatasetColumn> columns);
    // Every row's cells (rowCells of each row): for writers of whole-table formats.
    std::vector<std::vector<std::string>> rowLists() const;

    // A copy for work on another thread: the same cells (shared, so nothing is copied), headers
    // and variable records, without the import's report, whose per-row summaries would cost
    // more to copy than everything else together.
    ImportedDataset withoutImportReport() const;

    friend bool operator==(const ImportedDataset& a, const ImportedDataset& b);

private:
    std::size_t storedWidth(std::size_t row) const { return widths_.empty() ? columns_.size() : widths_[row]; }
    DatasetColumn& ownColumn(std::size_t column);
    void storeColumnsUpTo(std::size_t count);
    void listWidths();
    void dropWidthsIfEven();

    std::size_t rowCount_ = 0;
    // Full columns of rowCount_ cells each; a cell past its row's width is always blank.
    std::vector<std::shared_ptr<DatasetColumn>> columns_;
    // Each row's width, or empty when every row is as wide as columns_.
    std::vector<std::uint32_t> widths_;
};

}  // namespace zentra
