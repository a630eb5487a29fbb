#pragma once

// Pearson's chi-square test of independence of two label columns, with Cramér's V.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct ChiSquareResult {
    double statistic = 0.0;
    std::int64_t degreesOfFreedom = 0;
    double pValue = 0.0;
    double cramersV = 0.0;
    std::vector<std::string> rowLabels;
    std::vector<std::string> columnLabels;
    // r × c, row-major: observed[i * c + j] counts the pairs (rowLabels[i], columnLabels[j]).
    std::vector<std::int64_t> observed;
    // Expected counts under independence, indexed like observed.
    std::vector<double> expected;
    // Empty, or one sentence about expected counts below 5.
    std::vector<std::string> warnings;

    bool operator==(const ChiSquareResult&) const = default;
};

namespace CategoricalTests {

// Complete pairs only (a missing-value marker on either side drops the row); categories in
// order of first appearance. No continuity correction, also not on a 2 × 2 table. Nothing for
// columns of different lengths, no complete pair, or fewer than two categories on a side.
std::optional<ChiSquareResult> chiSquare(std::span<const std::string_view> rowCategories,
                                         std::span<const std::string_view> columnCategories);
std::optional<ChiSquareResult> chiSquare(std::span<const std::string> rowCategories,
                                         std::span<const std::string> columnCategories);

}  // namespace CategoricalTests
}  // namespace zentra
