/*
 * Turns item columns into a correlation matrix over complete cases, with the standardized rows
 * kept on request, and separately grades whether a sample is large enough. Both column forms pass
 * through one template that filters rows, computes means and standard deviations, and accumulates
 * z-score products block by block. The readiness report works from counts alone, and its blocking
 * limits match the size limits of the preparation.
 */
#include "core/numerics/latent_variable_support.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <Eigen/Dense>

namespace zentra::LatentVariableSupport {

namespace {

// Reaches the cells only through cellCount, holdsNumber and numberAt, so a new column type needs
// just those three. Gives nothing for fewer than two items, empty or unequal columns, fewer than
// three complete rows, or an item without usable spread.
template <typename Column>
std::optional<Prepared> prepareColumns(const std::vector<Column>& items, const PrepareOptions& options) {
    const std::size_t p = items.size();
    if (p < 2 || cellCount(items.front()) == 0) return std::nullopt;
    const std::size_t rows = cellCount(items.front());
    for (const auto& column : items) {
        if (cellCount(column) != rows) return std::nullopt;
    }

    // Complete rows, found column by column so that each column is read front to back.
    std::vector<unsigned char> complete(rows, 1);
    for (const auto& column : items) {
        for (std::size_t r = 0; r < rows; ++r) {
            // Without nonFiniteAsMissing, a row with an infinite or NaN cell stays in, and the
            // spread check further down then rejects the whole input.
            if (!holdsNumber(column, r) || (options.nonFiniteAsMissing && !std::isfinite(numberAt(column, r)))) complete[r] = 0;
        }
    }
    // Original row numbers in ascending order, so standardized row k belongs to input row
    // retained[k].
    std::vector<std::size_t> retained;
    for (std::size_t r = 0; r < rows; ++r) {
        if (complete[r]) retained.push_back(r);
    }
    const std::size_t n = retained.size();
    if (n < 3) return std::nullopt;

    Prepared prepared;
    prepared.itemCount = static_cast<std::int64_t>(p);
    prepared.casesUsed = static_cast<std::int64_t>(n);
    const double nd = static_cast<double>(n);
    std::vector<double> means(p), sds(p);
    for (std::size_t i = 0; i < p; ++i) {
        double sum = 0;
        for (const auto r : retained) sum += numberAt(items[i], r);
        const double mean = sum / nd;
        double squares = 0;
        for (const auto r : retained) {
            const double d = numberAt(items[i], r) - mean;
            squares += d * d;
        }
        // Sample standard deviation with divisor n - 1; the correlations below must divide by the
        // same n - 1. A constant column gives 0 and ends the preparation.
        const double sd = std::sqrt(squares / (nd - 1));
        // A non-finite value would otherwise turn the whole correlation matrix into NaN.
        if (!(sd > 0) || !std::isfinite(sd)) return std::nullopt;
        means[i] = mean;
        sds[i] = sd;
    }

    // The cross-product of the z-scores, a block of rows at a time: each block is written once
    // into contiguous memory (the kept rows, or a reused scratch block) and added by Eigen's
    // symmetric rank update.
    using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    constexpr std::size_t kBlockRows = 2048;
    if (options.keepStandardizedRows) prepared.standardizedRows = StandardizedRows(n, p);
    // Stays empty when the standardized rows are kept, because the blocks are then written
    // straight into the result.
    std::vector<double> scratch(options.keepStandardizedRows ? 0 : std::min(n, kBlockRows) * p);
    Eigen::MatrixXd cross = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(p));
    for (std::size_t first = 0; first < n; first += kBlockRows) {
        // The last block may be shorter: 5000 rows are handled as 2048, 2048 and 904.
        const std::size_t count = std::min(kBlockRows, n - first);
        double* block = options.keepStandardizedRows ? prepared.standardizedRows.data() + first * p : scratch.data();
        for (std::size_t r = 0; r < count; ++r) {
            const std::size_t row = retained[first + r];
            double* out = block + r * p;
            for (std::size_t i = 0; i < p; ++i) out[i] = (numberAt(items[i], row) - means[i]) / sds[i];
        }
        // Views the block in place without copying; the row-major type must match how the loop
        // above wrote it.
        const Eigen::Map<const RowMatrix> z(block, static_cast<Eigen::Index>(count), static_cast<Eigen::Index>(p));
        // Adds this block's z'z to the lower triangle only, so the upper triangle of cross stays
        // zero.
        cross.selfadjointView<Eigen::Lower>().rankUpdate(z.transpose());
    }

    auto& corr = prepared.correlationMatrix;
    corr.assign(p * p, 0.0);
    for (std::size_t i = 0; i < p; ++i) {
        // Set directly, so the diagonal is exactly 1 with no rounding.
        corr[i * p + i] = 1.0;
        for (std::size_t k = i + 1; k < p; ++k) {
            // Row k is greater than column i, which reads the filled lower triangle. For columns
            // 1, 2, 3 and 2, 4, 6 the z-scores are -1, 0, 1 in both, the product sum is 2, and 2 /
            // 2 gives a correlation of 1.
            const double value = cross(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(i)) / (nd - 1);
            corr[i * p + k] = value;
            corr[k * p + i] = value;
        }
    }
    return prepared;
}

}  // namespace

std::optional<Prepared> prepare(const std::vector<std::vector<std::optional<double>>>& items,
                                const PrepareOptions& options) {
    return prepareColumns(items, options);
}

std::optional<Prepared> prepare(const std::vector<ItemColumnView>& items, const PrepareOptions& options) {
    return prepareColumns(items, options);
}

AnalysisReadiness readiness(const std::string& method, std::int64_t itemCount,
                            std::int64_t totalRows, std::int64_t casesUsed) {
    std::vector<AnalysisReadinessIssue> issues;
    if (itemCount < 2) {
        issues.push_back(
            {AnalysisReadinessStatus::blocked, method + " needs at least two item columns."});
    }
    // Too few cases block the analysis outright, and the sample-size cautions are then left out.
    if (casesUsed < 3) {
        issues.push_back(
            {AnalysisReadinessStatus::blocked, "Fewer than three complete cases are available."});
    } else {
        if (casesUsed < 100) {
            issues.push_back({AnalysisReadinessStatus::caution,
                              "Cases used is below 100; latent-variable estimates are unstable at "
                              "this sample size."});
        }
        // Independent of the limit of 100: 110 cases with 25 items pass that one but fall short of
        // 125 here, while 90 cases with 20 items get both cautions.
        if (itemCount >= 1 && casesUsed < 5 * itemCount) {
            issues.push_back({AnalysisReadinessStatus::caution,
                              "Fewer than five cases per item; results are descriptive only."});
        }
    }

    // The overall status is the worst one found: a blocked issue ends the loop, so a caution
    // cannot overwrite it.
    auto status = AnalysisReadinessStatus::ready;
    for (const auto& issue : issues) {
        if (issue.status == AnalysisReadinessStatus::blocked) {
            status = AnalysisReadinessStatus::blocked;
            break;
        }
        if (issue.status == AnalysisReadinessStatus::caution) status = AnalysisReadinessStatus::caution;
    }
    // The issues are moved away here, so the status has to be worked out first.
    return AnalysisReadiness{status, "at least two items and at least three complete cases",
                             totalRows, casesUsed, std::nullopt, std::move(issues)};
}

}  // namespace zentra::LatentVariableSupport
