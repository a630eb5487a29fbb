#pragma once

// The data set every layer works on: a named grid of text cells, one header and one variable
// record per column, and the import readiness report. Cells stay the text the importer produced;
// numbers are derived on request so nothing is rounded on import.

#include "core/model/data_variable.h"
#include "core/model/import_readiness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct ImportedDataset {
    std::string name{};
    std::vector<std::string> headers{};
    std::vector<std::vector<std::string>> rows{};
    std::vector<DataVariable> variables{};
    ImportReadinessMetadata importMetadata{};

    std::int64_t rowCount() const { return static_cast<std::int64_t>(rows.size()); }
    std::int64_t columnCount() const { return static_cast<std::int64_t>(headers.size()); }

    // The cells of the first column whose header equals the name, one per row; a row too short
    // to reach the column gives the empty text. Unknown name: an empty list.
    std::vector<std::string> values(std::string_view name) const;
    // values() as views into the rows, for reading a large column without copying it; they are
    // valid while the rows are not changed.
    std::vector<std::string_view> cellViews(std::string_view name) const;

    // values() read as numbers, one entry per row: a missing marker or a text that is no whole
    // number (POSIX strtod syntax, after trimming) gives an absent entry.
    std::vector<std::optional<double>> numericValues(std::string_view name) const;

    friend bool operator==(const ImportedDataset&, const ImportedDataset&) = default;
};

}  // namespace zentra
