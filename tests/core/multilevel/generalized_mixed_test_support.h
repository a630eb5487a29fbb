#pragma once

// The generalised and ordinal mixed-model fixtures (tools/generalized_mixed_reference.R): R's
// figures as "key,value" lines, and columns of the fixture CSVs in the shapes the fits take.

#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "multilevel_test_support.h"

namespace generalized_mixed_test_support {

inline double glmmReference(const std::string& key) {
    static const std::map<std::string, double> values = [] {
        std::map<std::string, double> out;
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/multilevel/generalized_reference.csv");
        std::string line;
        while (std::getline(in, line)) {
            const auto comma = line.find(',');
            if (comma != std::string::npos) out[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
        }
        return out;
    }();
    const auto found = values.find(key);
    if (found == values.end()) throw std::runtime_error("no reference " + key);
    return found->second;
}

inline std::vector<std::vector<std::optional<double>>> glmmColumns(
    const multilevel_test_support::CsvTable& table, const std::vector<std::string>& names) {
    std::vector<std::vector<std::optional<double>>> columns;
    for (const auto& name : names) columns.push_back(table.numbers(name));
    return columns;
}

}  // namespace generalized_mixed_test_support
