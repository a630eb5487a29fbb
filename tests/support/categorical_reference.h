#pragma once
// Reference values from R for the categorical and rank tests (written by
// tools/categorical_reference.R into tests/fixtures/categorical/reference_r.json).
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zentra::testing {

inline const nlohmann::json& categoricalReference() {
    static const nlohmann::json reference = [] {
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/categorical/reference_r.json");
        return nlohmann::json::parse(in);
    }();
    return reference;
}

// |actual − expected| within 1e-6 of |expected| (or 1e-12 absolutely, for values near 0).
inline bool closeRelative(double actual, double expected, double tolerance = 1e-6) {
    return std::abs(actual - expected) <= std::max(tolerance * std::abs(expected), 1e-12);
}

// One label column per side, expanded from a row-major table (row i, column j repeated
// counts[i·c + j] times). The order the categories first appear in need not be the table's,
// which the statistics compared with R do not depend on.
struct ExpandedTable {
    std::vector<std::string> rowLabels;
    std::vector<std::string> columnLabels;
};

inline ExpandedTable expandTable(const std::vector<std::int64_t>& counts, std::size_t rows, std::size_t columns) {
    ExpandedTable out;
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < columns; ++j)
            for (std::int64_t k = 0; k < counts[i * columns + j]; ++k) {
                out.rowLabels.push_back("r" + std::to_string(i));
                out.columnLabels.push_back("c" + std::to_string(j));
            }
    return out;
}

}  // namespace zentra::testing
