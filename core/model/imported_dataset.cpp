#include "core/model/imported_dataset.h"

#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <algorithm>

namespace zentra {

std::vector<std::string> ImportedDataset::values(std::string_view columnName) const {
    const auto cells = cellViews(columnName);
    return {cells.begin(), cells.end()};
}

std::vector<std::string_view> ImportedDataset::cellViews(std::string_view columnName) const {
    const auto header = std::find(headers.begin(), headers.end(), columnName);
    if (header == headers.end()) return {};
    const auto index = static_cast<size_t>(header - headers.begin());
    std::vector<std::string_view> column;
    column.reserve(rows.size());
    for (const auto& row : rows) column.push_back(index < row.size() ? std::string_view(row[index]) : std::string_view());
    return column;
}

std::vector<std::optional<double>> ImportedDataset::numericValues(std::string_view columnName) const {
    const auto cells = cellViews(columnName);
    std::vector<std::optional<double>> numbers;
    numbers.reserve(cells.size());
    for (const auto& cell : cells) {
        const std::string_view trimmed = Text::trimmedView(cell);
        if (MissingValue::isMissing(trimmed)) {
            numbers.push_back(std::nullopt);
        } else {
            numbers.push_back(Text::parseNumber(trimmed));
        }
    }
    return numbers;
}

}  // namespace zentra
