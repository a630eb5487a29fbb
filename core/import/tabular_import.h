#pragma once
// What the SPSS system-file reader hands to the statistical-package assembly.
#include "core/model/dataset_column.h"
#include "core/model/value_labels.h"

#include <map>
#include <string>
#include <vector>

namespace zentra {

struct TabularImport {
    std::vector<std::string> variableNames;
    std::map<std::string, std::string> variableLabels;
    ValueLabelsByName valueLabels;
    // Short description of each variable's user-defined missing values, shown in a warning.
    std::map<std::string, std::string> userMissingSpecs;
    // One column per variable, each rowCount cells long; numeric columns carry their numbers.
    std::vector<DatasetColumn> columns;
    std::size_t rowCount = 0;
    std::vector<std::string> notes;
    // The remarks among the notes that a user should see with the data: data that ends before the
    // case count the file declares, an encoding the reader had to guess, a repair it made.
    std::vector<std::string> warnings;

    // The cells row by row (for tests and small tools; the importer reads the columns).
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> result(rowCount);
        for (std::size_t r = 0; r < rowCount; ++r) {
            for (const auto& column : columns) result[r].emplace_back(column.at(r));
        }
        return result;
    }

    bool operator==(const TabularImport&) const = default;
};

}  // namespace zentra
