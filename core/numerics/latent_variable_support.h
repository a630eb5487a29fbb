#pragma once

// The steps principal components, exploratory factor analysis and omega share before they fit
// anything: complete cases of the chosen items, z-scores, the item correlation matrix, and the
// readiness verdict they attach to their results.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/analysis_readiness.h"

namespace zentra {

// An item column read where a data set keeps it: one number per row and a mask as long, 1 where
// the row holds no number. Nothing is copied; the column must outlive the view.
struct ItemColumnView {
    std::span<const double> numbers;
    std::span<const std::uint8_t> missing;
};

}  // namespace zentra

namespace zentra::LatentVariableSupport {

// Cell access shared by the two ways items arrive: columns of optional numbers, and views.
inline std::size_t cellCount(const std::vector<std::optional<double>>& column) { return column.size(); }
inline bool holdsNumber(const std::vector<std::optional<double>>& column, std::size_t row) { return column[row].has_value(); }
inline double numberAt(const std::vector<std::optional<double>>& column, std::size_t row) { return *column[row]; }
inline std::size_t cellCount(const ItemColumnView& column) { return column.numbers.size(); }
inline bool holdsNumber(const ItemColumnView& column, std::size_t row) { return column.missing[row] == 0; }
inline double numberAt(const ItemColumnView& column, std::size_t row) { return column.numbers[row]; }

// n rows of p z-scores in one contiguous row-major block, read as rows.
class StandardizedRows {
public:
    StandardizedRows() = default;
    StandardizedRows(std::size_t rows, std::size_t columns)
        : rows_(rows), columns_(columns), values_(rows * columns) {}

    std::size_t size() const { return rows_; }
    bool empty() const { return rows_ == 0; }
    std::size_t columns() const { return columns_; }
    std::span<const double> operator[](std::size_t row) const { return {values_.data() + row * columns_, columns_}; }
    std::span<double> operator[](std::size_t row) { return {values_.data() + row * columns_, columns_}; }
    const double* data() const { return values_.data(); }
    double* data() { return values_.data(); }

    bool operator==(const StandardizedRows&) const = default;

private:
    std::size_t rows_ = 0, columns_ = 0;
    std::vector<double> values_;
};

struct Prepared {
    std::int64_t itemCount = 0;   // p
    std::int64_t casesUsed = 0;   // n complete cases
    StandardizedRows standardizedRows;       // n rows of p z-scores (empty when not kept)
    std::vector<double> correlationMatrix;   // p x p, row-major, 1 on the diagonal

    bool operator==(const Prepared&) const = default;
};

struct PrepareOptions {
    // Component scores need the z-scores; a fit of the correlations alone does not hold them.
    bool keepStandardizedRows = true;
    // A value that is not finite counts as a missing cell (otherwise it makes its item unusable),
    // so the columns are read in place rather than cleaned in a copy first.
    bool nonFiniteAsMissing = false;
};

// items: p columns of equal length; an absent value is a missing cell. Nothing when there are
// fewer than two columns, the lengths differ or the first is empty, fewer than three complete
// rows remain, or an item does not vary (or its values are not finite) over those rows.
std::optional<Prepared> prepare(const std::vector<std::vector<std::optional<double>>>& items,
                                const PrepareOptions& options = {});
// The same read in place; gives exactly what the copy into optional numbers would.
std::optional<Prepared> prepare(const std::vector<ItemColumnView>& items, const PrepareOptions& options = {});

// method is the analysis's display name ("Exploratory factor analysis", ...).
AnalysisReadiness readiness(const std::string& method, std::int64_t itemCount,
                            std::int64_t totalRows, std::int64_t casesUsed);

}  // namespace zentra::LatentVariableSupport
