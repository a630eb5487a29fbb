#pragma once

// An empty, editable data set of a chosen size, typed in rather than imported.

#include "core/model/imported_dataset.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra::BlankDatasetFactory {

inline constexpr std::int64_t minimumRows = 1;
inline constexpr std::int64_t maximumRows = 10000;
inline constexpr std::int64_t minimumColumns = 1;
inline constexpr std::int64_t maximumColumns = 200;

// Rows and columns are brought into 1...10000 and 1...200. Headers are used only when the list
// has exactly one entry per column; otherwise the columns are named Var1...VarN. Every cell is
// empty and the report (kind blank, worksheet "New dataset") lists no issues.
ImportedDataset make(std::string name, std::int64_t rows, std::int64_t columns,
                     const std::optional<std::vector<std::string>>& headers = std::nullopt);

}  // namespace zentra::BlankDatasetFactory
