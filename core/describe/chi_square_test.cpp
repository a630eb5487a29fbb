/*
 * Tests two label columns for association with Pearson's chi-square. The overload on string views
 * cross-tabulates the labels, sums the counts into margins, and derives from those the expected
 * counts, the statistic, its p value and Cramér's V. The overload on strings only builds views and
 * forwards to it.
 */
#include "core/describe/chi_square_test.h"

#include "core/describe/category_text.h"
#include "core/describe/contingency_table.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zentra::CategoricalTests {

std::optional<ChiSquareResult> chiSquare(std::span<const std::string_view> rowCategories,
                                         std::span<const std::string_view> columnCategories) {
    auto table = ContingencyTables::fromLabels(rowCategories, columnCategories);
    if (!table) return std::nullopt;
    const std::size_t r = table->rowLabels.size();
    const std::size_t c = table->columnLabels.size();
    // A single row or column would leave zero degrees of freedom.
    if (r < 2 || c < 2) return std::nullopt;

    std::vector<std::int64_t> rowTotals(r, 0), columnTotals(c, 0);
    std::int64_t n = 0;
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) {
            rowTotals[i] += table->counts[i * c + j];
            columnTotals[j] += table->counts[i * c + j];
            n += table->counts[i * c + j];
        }
    if (n < 1) return std::nullopt;

    ChiSquareResult result;
    result.expected.resize(r * c);
    std::int64_t lowCells = 0;
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) {
            // Counts 3, 1 / 1, 3 have margins of 4 and n = 8, so each cell expects 2 and adds 1/2:
            // the statistic is 2 and Cramér's V is √(2/8) = 0.5.
            const double e = static_cast<double>(rowTotals[i] * columnTotals[j]) / static_cast<double>(n);
            result.expected[i * c + j] = e;
            if (e < 5.0) ++lowCells;
            // An empty margin gives an expected count of 0; the cell is skipped to avoid 0/0 but
            // still counts as low.
            if (e > 0.0) {
                const double d = static_cast<double>(table->counts[i * c + j]) - e;
                result.statistic += d * d / e;
            }
        }
    result.degreesOfFreedom = static_cast<std::int64_t>((r - 1) * (c - 1));
    const double denominator = static_cast<double>(std::min(r - 1, c - 1)) * static_cast<double>(n);
    result.cramersV = denominator > 0.0 ? std::sqrt(result.statistic / denominator) : 0.0;
    result.pValue =
        MathDistributions::chiSquareRightTailPValue(result.statistic, static_cast<double>(result.degreesOfFreedom));
    if (lowCells >= 1)
        result.warnings.push_back(std::to_string(lowCells) +
                                  " expected cells are below 5; interpret the chi-square result cautiously.");
    // The table is emptied only here, after the last read of its counts.
    result.rowLabels = std::move(table->rowLabels);
    result.columnLabels = std::move(table->columnLabels);
    result.observed = std::move(table->counts);
    return result;
}

std::optional<ChiSquareResult> chiSquare(std::span<const std::string> rowCategories,
                                         std::span<const std::string> columnCategories) {
    // The views borrow the caller's strings, which must outlive this call.
    const auto rows = CategoryText::views(rowCategories);
    const auto cols = CategoryText::views(columnCategories);
    return chiSquare(rows, cols);
}

}  // namespace zentra::CategoricalTests
