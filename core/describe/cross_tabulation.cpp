/*
 * Turns two label columns into a frequency table with totals, three kinds of percentages and a
 * readiness note. The counting is left to the shared contingency table; this code sums its cells,
 * divides them by the totals, and collects cautions about a single category or excluded rows. The
 * labels and counts are moved into the result at the end, once nothing reads them from the table
 * any more.
 */
#include "core/describe/cross_tabulation.h"

#include "core/describe/category_text.h"
#include "core/describe/contingency_table.h"

#include <string>

namespace zentra::CrossTabulation {

std::optional<CrossTabResult> crosstab(std::span<const std::string_view> rowCategories,
                                       std::span<const std::string_view> columnCategories) {
    auto table = ContingencyTables::fromLabels(rowCategories, columnCategories);
    if (!table) return std::nullopt;
    const std::size_t r = table->rowLabels.size();
    const std::size_t c = table->columnLabels.size();

    CrossTabResult result;
    result.rowTotals.assign(r, 0);
    result.columnTotals.assign(c, 0);
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) {
            result.rowTotals[i] += table->counts[i * c + j];
            result.columnTotals[j] += table->counts[i * c + j];
            result.grandTotal += table->counts[i * c + j];
        }
    if (result.grandTotal <= 0) return std::nullopt;

    result.cellPercentages.assign(r * c, 0.0);
    result.rowPercentages.assign(r * c, 0.0);
    result.columnPercentages.assign(r * c, 0.0);
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) {
            // For counts {3, 1; 2, 4} the first cell is 30% of the grand total 10, 75% of its row
            // total 4 and 60% of its column total 5. A zero row or column total would leave its
            // percentages at 0 instead of dividing by zero.
            const auto count = static_cast<double>(table->counts[i * c + j]);
            result.cellPercentages[i * c + j] = count / static_cast<double>(result.grandTotal) * 100.0;
            if (result.rowTotals[i] >= 1)
                result.rowPercentages[i * c + j] = count / static_cast<double>(result.rowTotals[i]) * 100.0;
            if (result.columnTotals[j] >= 1)
                result.columnPercentages[i * c + j] = count / static_cast<double>(result.columnTotals[j]) * 100.0;
        }

    const auto totalRows = static_cast<std::int64_t>(rowCategories.size());
    std::vector<AnalysisReadinessIssue> issues;
    if (r == 1 || c == 1)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "One variable has only a single observed category; the table has no cross dimension to "
                          "compare."});
    // A row with a missing label on both sides is excluded once, not twice: 10 rows with 8
    // complete pairs report 2.
    if (const std::int64_t excluded = totalRows - table->completePairs; excluded > 0)
        issues.push_back({AnalysisReadinessStatus::caution, std::to_string(excluded) + " pairs were excluded as missing."});
    // Braced initializers are evaluated left to right, so the status reads the issues before the
    // last member moves them away. Any single issue lowers the status to caution, but the table is
    // still returned.
    result.readiness = AnalysisReadiness{
        issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution,
        "at least one complete pair; at least two categories per variable for a cross comparison",
        totalRows,
        table->completePairs,
        static_cast<std::int64_t>(r * c),
        std::move(issues)};
    // r and c were taken as plain numbers earlier, so emptying the table here does not affect
    // them.
    result.rowLabels = std::move(table->rowLabels);
    result.columnLabels = std::move(table->columnLabels);
    result.counts = std::move(table->counts);
    return result;
}

std::optional<CrossTabResult> crosstab(std::span<const std::string> rowCategories,
                                       std::span<const std::string> columnCategories) {
    const auto rows = CategoryText::views(rowCategories);
    const auto cols = CategoryText::views(columnCategories);
    return crosstab(rows, cols);
}

}  // namespace zentra::CrossTabulation
