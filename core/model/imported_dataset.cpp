/*
 * Keeps a table by columns: the cells sit in shared DatasetColumn objects, next to a row count and
 * a list of how many cells each row really has. An empty width list stands for rows as wide as the
 * number of stored columns. There can be fewer stored columns than headers; lookups by name answer
 * such a column with blanks, and cell edits create it first. Copies of a data set share columns by
 * pointer, and ownColumn splits a shared one before it is changed in place. Cell and row edits
 * keep columns, row count and widths in step, and end by dropping a width list that has become
 * even.
 */
#include "core/model/imported_dataset.h"

#include <algorithm>

namespace zentra {

// A position outside the table gives an empty view, which looks the same as a blank cell; rowWidth
// tells whether the row reaches that far.
std::string_view ImportedDataset::cell(std::int64_t row, std::int64_t column) const {
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rowCount_) return {};
    const auto c = static_cast<std::size_t>(column);
    if (c >= columns_.size()) return {};
    return columns_[c]->at(static_cast<std::size_t>(row));
}

std::int64_t ImportedDataset::rowWidth(std::int64_t row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rowCount_) return 0;
    return static_cast<std::int64_t>(storedWidth(static_cast<std::size_t>(row)));
}

// The loop can index columns_ unchecked because a row's width never exceeds the number of stored
// columns. A row outside the table has width 0 and so gives no cells.
std::vector<std::string> ImportedDataset::rowCells(std::int64_t row) const {
    std::vector<std::string> cells;
    const auto width = static_cast<std::size_t>(rowWidth(row));
    cells.reserve(width);
    for (std::size_t c = 0; c < width; ++c) cells.emplace_back(columns_[c]->at(static_cast<std::size_t>(row)));
    return cells;
}

std::vector<std::vector<std::string>> ImportedDataset::rowLists() const {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(rowCount_);
    for (std::size_t r = 0; r < rowCount_; ++r) rows.push_back(rowCells(static_cast<std::int64_t>(r)));
    return rows;
}

// With repeated headers the first match wins. The index counts headers, so it can lie past the
// stored columns and callers must check it before indexing columns_.
std::optional<std::int64_t> ImportedDataset::columnIndex(std::string_view columnName) const {
    const auto header = std::find(headers.begin(), headers.end(), columnName);
    if (header == headers.end()) return std::nullopt;
    return static_cast<std::int64_t>(header - headers.begin());
}

// Copies the texts, so the result stays valid when the data set is edited later.
std::vector<std::string> ImportedDataset::values(std::string_view columnName) const {
    const auto cells = cellViews(columnName);
    return {cells.begin(), cells.end()};
}

std::vector<std::string_view> ImportedDataset::cellViews(std::string_view columnName) const {
    const auto index = columnIndex(columnName);
    if (!index) return {};
    std::vector<std::string_view> column;
    column.reserve(rowCount_);
    const auto c = static_cast<std::size_t>(*index);
    // A header without stored cells still gives one blank per row, so the result lines up with the
    // rows; an unknown name gives an empty list instead.
    if (c >= columns_.size()) {
        column.resize(rowCount_);
        return column;
    }
    const DatasetColumn& stored = *columns_[c];
    for (std::size_t r = 0; r < rowCount_; ++r) column.push_back(stored.at(r));
    return column;
}

// Null means that there is no such column, whereas a column without numbers still gives an object
// with one entry per row.
std::shared_ptr<const ColumnNumbers> ImportedDataset::numbers(std::int64_t column) const {
    if (column < 0 || column >= columnCount()) return nullptr;
    const auto c = static_cast<std::size_t>(column);
    if (c < columns_.size()) return columns_[c]->numbers();
    // A named column without cells: every row blank.
    auto blank = std::make_shared<ColumnNumbers>();
    // The zeros are mere filler: the missing flag of 1 beside each is what marks the row as blank.
    blank->values.assign(rowCount_, 0.0);
    blank->missing.assign(rowCount_, 1);
    blank->missingCount = static_cast<std::int64_t>(rowCount_);
    return blank;
}

std::shared_ptr<const ColumnNumbers> ImportedDataset::numbers(std::string_view columnName) const {
    const auto index = columnIndex(columnName);
    return index ? numbers(*index) : nullptr;
}

std::vector<std::optional<double>> ImportedDataset::numericValues(std::string_view columnName) const {
    const auto column = numbers(columnName);
    if (!column) return {};
    std::vector<std::optional<double>> result;
    result.reserve(column->size());
    for (std::size_t r = 0; r < column->size(); ++r) result.push_back(column->at(r));
    return result;
}

void ImportedDataset::adoptNumbers(std::int64_t column, ColumnNumbers numbers) {
    if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return;
    ownColumn(static_cast<std::size_t>(column)).adoptNumbers(std::move(numbers));
}

// Edits in place must come through here, or they would show up in other data sets sharing the
// column. The index is not checked and must be below columns_.size().
DatasetColumn& ImportedDataset::ownColumn(std::size_t column) {
    auto& stored = columns_[column];
    // Shared with a copy of the data set (an undo step, a worker's input): edit a copy of it.
    if (stored.use_count() > 1) stored = std::make_shared<DatasetColumn>(*stored);
    return *stored;
}

// Writes out the widths that an empty list implies. It must run before columns_ or rowCount_
// changes, since it reads both as they stand.
void ImportedDataset::listWidths() {
    if (widths_.empty()) widths_.assign(rowCount_, static_cast<std::uint32_t>(columns_.size()));
}

// With 3 stored columns, widths 3, 3, 3 are dropped, while 3, 2, 3 stay. Call it once the columns
// are final, because an empty list is read against their current number.
void ImportedDataset::dropWidthsIfEven() {
    const auto full = static_cast<std::uint32_t>(columns_.size());
    if (std::all_of(widths_.begin(), widths_.end(), [&](std::uint32_t w) { return w == full; })) widths_.clear();
}

void ImportedDataset::storeColumnsUpTo(std::size_t count) {
    if (columns_.size() >= count) return;
    // Fixes the old widths before columns are added. With 2 stored columns and 4 wanted, rows stay
    // 2 wide; without this an empty list would make them 4 wide at once.
    listWidths();
    while (columns_.size() < count) columns_.push_back(std::make_shared<DatasetColumn>(rowCount_));
}

void ImportedDataset::setCell(std::int64_t row, std::int64_t column, std::string_view text) {
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rowCount_ || column >= columnCount()) return;
    const auto r = static_cast<std::size_t>(row);
    const std::string copy(text);  // the text may be a view into this data set
    const std::size_t width = headers.size();
    storeColumnsUpTo(width);
    // Writing to a short row widens it to the full header width, not just to the cell written:
    // with 4 headers, a row of 2 cells becomes 4 wide even if column 1 is set.
    if (storedWidth(r) < width) {
        listWidths();
        widths_[r] = static_cast<std::uint32_t>(width);
    }
    ownColumn(static_cast<std::size_t>(column)).set(r, copy);
    dropWidthsIfEven();
}

// Replaces the whole column. Texts past the last row are ignored and rows past the last text
// become blank: 3 texts for 5 rows leave the last two blank.
void ImportedDataset::setColumnCells(std::int64_t column, const std::vector<std::string>& cells) {
    if (column < 0 || column >= columnCount()) return;
    const std::size_t width = headers.size();
    const auto c = static_cast<std::size_t>(column);
    storeColumnsUpTo(width);
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < rowCount_ && r < cells.size(); ++r) bytes += cells[r].size();
    auto rebuilt = std::make_shared<DatasetColumn>();
    rebuilt->reserve(rowCount_, bytes);
    for (std::size_t r = 0; r < rowCount_; ++r) {
        const std::string_view text = r < cells.size() ? std::string_view(cells[r]) : std::string_view();
        // Only a text that isn't empty widens a row ending before this column. With 4 headers, a
        // row 2 wide and column 3, "x" makes the row 4 wide, while "" leaves it at 2.
        if (storedWidth(r) <= c && !text.empty()) {
            listWidths();
            widths_[r] = static_cast<std::uint32_t>(width);
        }
        rebuilt->append(storedWidth(r) > c ? text : std::string_view());
    }
    // A copy of the data set (an undo step) keeps the column it shares.
    columns_[c] = std::move(rebuilt);
    dropWidthsIfEven();
}

void ImportedDataset::insertRows(std::int64_t at, std::int64_t count) {
    if (count <= 0) return;
    // Clamps the position instead of refusing it: in a table of 10 rows, -3 inserts at the top and
    // 50 after the last row.
    const std::size_t position = std::min(static_cast<std::size_t>(std::max<std::int64_t>(at, 0)), rowCount_);
    const std::size_t width = headers.size();
    storeColumnsUpTo(width);
    // New rows are as wide as the headers. When more columns are stored than named, that is
    // narrower than the columns, so the widths must be listed. This happens before rowCount_
    // grows, so that listWidths counts just the old rows.
    if (!widths_.empty() || columns_.size() != width) {
        listWidths();
        widths_.insert(widths_.begin() + static_cast<std::ptrdiff_t>(position), static_cast<std::size_t>(count),
                       static_cast<std::uint32_t>(width));
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) ownColumn(c).insertBlanks(position, static_cast<std::size_t>(count));
    rowCount_ += static_cast<std::size_t>(count);
    dropWidthsIfEven();
}

void ImportedDataset::removeRows(std::int64_t at, std::int64_t count) {
    if (at < 0 || count <= 0 || static_cast<std::size_t>(at) >= rowCount_) return;
    const auto position = static_cast<std::size_t>(at);
    // Cuts the count at the end of the table: removing 5 rows from row 8 of 10 takes 2. Unlike in
    // insertRows, a start outside the table changes nothing.
    const std::size_t removed = std::min(static_cast<std::size_t>(count), rowCount_ - position);
    for (std::size_t c = 0; c < columns_.size(); ++c) ownColumn(c).erase(position, removed);
    if (!widths_.empty()) {
        widths_.erase(widths_.begin() + static_cast<std::ptrdiff_t>(position),
                      widths_.begin() + static_cast<std::ptrdiff_t>(position + removed));
    }
    rowCount_ -= removed;
    dropWidthsIfEven();
}

void ImportedDataset::appendColumn(std::string header) {
    headers.push_back(std::move(header));
    const std::size_t width = headers.size();
    storeColumnsUpTo(width);
    // A list is present here if rows were uneven or the column was just created. Rows narrower
    // than the new header count grow by one cell, so rows that were full stay full.
    for (auto& w : widths_) {
        if (w < width) ++w;
    }
    dropWidthsIfEven();
}

void ImportedDataset::removeColumn(std::int64_t column) {
    if (column < 0 || column >= columnCount()) return;
    const auto at = static_cast<std::size_t>(column);
    headers.erase(headers.begin() + static_cast<std::ptrdiff_t>(at));
    // A column that has a header but no stored cells loses just its name; no row was wide enough
    // to reach it.
    if (at >= columns_.size()) return;
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& w : widths_) {
        // Only rows that reached the column shrink: removing column 2 takes a row from 3 cells to
        // 2, but leaves a row of 2 as it is.
        if (w > at) --w;
    }
    dropWidthsIfEven();
}

// The widest row sets the number of columns, and shorter rows are filled with blanks while their
// true width is kept. Rows of 3 and 2 cells give 3 columns and widths 3, 2. The headers are not
// touched.
void ImportedDataset::setRows(const std::vector<std::vector<std::string>>& rows) {
    std::size_t physical = 0;
    for (const auto& row : rows) physical = std::max(physical, row.size());
    std::vector<std::shared_ptr<DatasetColumn>> columns;
    columns.reserve(physical);
    for (std::size_t c = 0; c < physical; ++c) {
        auto column = std::make_shared<DatasetColumn>();
        for (const auto& row : rows) column->append(c < row.size() ? std::string_view(row[c]) : std::string_view());
        columns.push_back(std::move(column));
    }
    columns_ = std::move(columns);
    rowCount_ = rows.size();
    widths_.clear();
    widths_.reserve(rows.size());
    for (const auto& row : rows) widths_.push_back(static_cast<std::uint32_t>(row.size()));
    dropWidthsIfEven();
}

// The first column sets the row count, and shorter ones are padded with blanks to match it.
// Clearing the widths makes each row as wide as the number of columns.
void ImportedDataset::setColumns(std::vector<DatasetColumn> columns) {
    rowCount_ = columns.empty() ? 0 : columns.front().size();
    columns_.clear();
    columns_.reserve(columns.size());
    for (auto& column : columns) {
        if (column.size() < rowCount_) column.appendBlanks(rowCount_ - column.size());
        columns_.push_back(std::make_shared<DatasetColumn>(std::move(column)));
    }
    widths_.clear();
}

// Copies the column pointers, not the cells, so it stays cheap for large tables; importMetadata
// keeps its default value.
ImportedDataset ImportedDataset::withoutImportReport() const {
    ImportedDataset copy;
    copy.name = name;
    copy.headers = headers;
    copy.variables = variables;
    copy.rowCount_ = rowCount_;
    copy.columns_ = columns_;
    copy.widths_ = widths_;
    return copy;
}

bool operator==(const ImportedDataset& a, const ImportedDataset& b) {
    if (a.name != b.name || a.headers != b.headers || a.variables != b.variables ||
        a.importMetadata != b.importMetadata || a.rowCount_ != b.rowCount_) {
        return false;
    }
    for (std::size_t r = 0; r < a.rowCount_; ++r) {
        // Widths count as content: a row ending early differs from one with a blank cell in that
        // place.
        if (a.storedWidth(r) != b.storedWidth(r)) return false;
    }
    const std::size_t shared = std::min(a.columns_.size(), b.columns_.size());
    for (std::size_t c = 0; c < shared; ++c) {
        // Comparing the pointers first spares reading the cells of columns that both sides share.
        if (a.columns_[c] != b.columns_[c] && !(*a.columns_[c] == *b.columns_[c])) return false;
    }
    // Columns one side stores and the other does not are blank on both sides to be equal.
    const auto& longer = a.columns_.size() > shared ? a.columns_ : b.columns_;
    for (std::size_t c = shared; c < longer.size(); ++c) {
        for (std::size_t r = 0; r < a.rowCount_; ++r) {
            if (!longer[c]->at(r).empty()) return false;
        }
    }
    return true;
}

}  // namespace zentra
