#pragma once

// Small data sets for the window-state tests, built the way the grid editor builds them so every
// variable record comes from the real column classifier.

#include "core/model/dataset_grid_editor.h"
#include "core/model/imported_dataset.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentra::testing {

// Columns given as (header, cells); all columns must be equally long.
inline ImportedDataset datasetOf(const std::vector<std::pair<std::string, std::vector<std::string>>>& columns,
                                 std::string name = "Study") {
    ImportedDataset data;
    data.name = std::move(name);
    const size_t rows = columns.empty() ? 0 : columns.front().second.size();
    std::vector<std::vector<std::string>> lists(rows);
    for (const auto& [header, cells] : columns) {
        data.headers.push_back(header);
        for (size_t r = 0; r < rows; ++r) lists[r].push_back(r < cells.size() ? cells[r] : std::string());
    }
    data.setRows(lists);
    DatasetGridEditor::refreshMetadata(data);
    return data;
}

inline std::vector<std::string> repeatCycle(const std::vector<std::string>& values, size_t count) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < count; ++i) cells.push_back(values[i % values.size()]);
    return cells;
}

// "1".."count" as text, or with a prefix ("g1", "g2", ...).
inline std::vector<std::string> sequence(size_t count, const std::string& prefix = "", size_t levels = 0) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < count; ++i) cells.push_back(prefix + std::to_string(levels ? (i % levels) + 1 : i + 1));
    return cells;
}

inline DataVariable& variableNamed(ImportedDataset& data, const std::string& name) {
    for (auto& variable : data.variables) {
        if (variable.name == name) return variable;
    }
    throw std::logic_error("no variable " + name);
}

inline Uuid idOf(const ImportedDataset& data, const std::string& name) {
    for (const auto& variable : data.variables) {
        if (variable.name == name) return variable.id;
    }
    throw std::logic_error("no variable " + name);
}

}  // namespace zentra::testing
