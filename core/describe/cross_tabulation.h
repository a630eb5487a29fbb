#pragma once

// The two-way frequency table of two label columns, with totals and cell, row and column
// percentages. No test statistic (that is CategoricalTests::chiSquare).

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct CrossTabResult {
    std::vector<std::string> rowLabels;
    std::vector<std::string> columnLabels;
    // All tables are r × c, row-major, in the label orders above.
    std::vector<std::int64_t> counts;
    std::vector<std::int64_t> rowTotals;
    std::vector<std::int64_t> columnTotals;
    std::int64_t grandTotal = 0;
    std::vector<double> cellPercentages;    // of the grand total
    std::vector<double> rowPercentages;     // of the row total: each row sums to 100
    std::vector<double> columnPercentages;  // of the column total: each column sums to 100
    AnalysisReadiness readiness;

    bool operator==(const CrossTabResult&) const = default;
};

namespace CrossTabulation {

// Complete pairs only, categories in order of first appearance. A table with a single category
// on a side is still returned, with a caution. Nothing for columns of different lengths or
// without a complete pair.
std::optional<CrossTabResult> crosstab(std::span<const std::string_view> rowCategories,
                                       std::span<const std::string_view> columnCategories);
std::optional<CrossTabResult> crosstab(std::span<const std::string> rowCategories,
                                       std::span<const std::string> columnCategories);

}  // namespace CrossTabulation
}  // namespace zentra
