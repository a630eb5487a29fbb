#pragma once

// The two-way table of two label columns of the same cases, shared by the chi-square test, the
// cross-tabulation and Fisher's exact test.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::ContingencyTables {

struct ContingencyTable {
    std::vector<std::string> rowLabels;
    std::vector<std::string> columnLabels;
    // rowLabels.size() × columnLabels.size(), row-major.
    std::vector<std::int64_t> counts;
    // Rows where neither label is a missing-value marker.
    std::int64_t completePairs = 0;

    bool operator==(const ContingencyTable&) const = default;
};

// Complete pairs only: a row whose label on either side is a missing-value marker is left out
// on both sides. Categories come in order of first appearance among the complete pairs, used as
// given apart from canonical equivalence. Nothing for columns of different lengths or without
// a complete pair.
std::optional<ContingencyTable> fromLabels(std::span<const std::string_view> rowCategories,
                                           std::span<const std::string_view> columnCategories);

}  // namespace zentra::ContingencyTables
