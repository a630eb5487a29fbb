#pragma once

// Association of two numeric columns: Pearson's r, Spearman's rho, Kendall's tau-b, the partial
// correlation controlling for further columns, and the least-squares line of y on x.
//
// A column is either complete (std::vector<double>) or optional (an absent entry is a missing
// value). Every complete-column form gives exactly what the optional form gives for the same
// numbers. Nothing here throws: a coefficient that cannot be computed is std::nullopt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

struct CorrelationResult {
    double r = 0.0;       // the coefficient
    std::int64_t n = 0;   // complete pairs (partial correlation: complete rows) used
    double pValue = 0.0;  // two-sided p of the test that the coefficient is zero

    bool operator==(const CorrelationResult&) const = default;
};

struct SimpleRegressionResult {
    double slope = 0.0;
    double intercept = 0.0;
    double rSquared = 0.0;
    std::int64_t n = 0;

    bool operator==(const SimpleRegressionResult&) const = default;
};

// A symmetric matrix of pairwise Pearson results over k columns, row-major (k * k entries).
// The diagonal is not a test and stays empty; callers that show a matrix put 1 there.
struct CorrelationMatrix {
    std::size_t size = 0;
    std::vector<std::optional<CorrelationResult>> entries;

    const std::optional<CorrelationResult>& at(std::size_t row, std::size_t col) const {
        return entries[row * size + col];
    }
    bool operator==(const CorrelationMatrix&) const = default;
};

namespace RelationshipTests {

using OptionalColumn = std::vector<std::optional<double>>;
using Column = std::vector<double>;

// Pairwise deletion over the positions both columns reach; at least 3 pairs and no constant
// column. |r| is clamped to 1; p from Student's t on n - 2 degrees of freedom.
std::optional<CorrelationResult> pearson(const OptionalColumn& x, const OptionalColumn& y);
std::optional<CorrelationResult> pearson(const Column& x, const Column& y);

// Pearson's r of the mid-ranks of the kept pairs, tested like Pearson's r. The rank coefficients
// (this and tau-b) keep the pairs whose two entries are present and finite: a NaN or an infinity
// has no rank and is missing to them.
std::optional<CorrelationResult> spearman(const OptionalColumn& x, const OptionalColumn& y);
std::optional<CorrelationResult> spearman(const Column& x, const Column& y);

// Tau-b = S / sqrt((N - tx)(N - ty)); its p comes from the normal approximation of S with the
// tie-corrected variance of S. O(n log n).
std::optional<CorrelationResult> kendallTauB(const OptionalColumn& x, const OptionalColumn& y);
std::optional<CorrelationResult> kendallTauB(const Column& x, const Column& y);

// Correlation of x and y controlling for the covariates, from the inverse of the correlation
// matrix of the complete rows (listwise). Needs more than k + 3 complete rows for k covariates.
std::optional<CorrelationResult> partialCorrelation(const OptionalColumn& x, const OptionalColumn& y,
                                                    const std::vector<OptionalColumn>& covariates);
std::optional<CorrelationResult> partialCorrelation(const Column& x, const Column& y,
                                                    const std::vector<Column>& covariates);

// Least-squares line of y on x for two complete columns of equal length.
std::optional<SimpleRegressionResult> simpleLinearRegression(const Column& x, const Column& y);

// Pearson for every pair of the columns (each pair with its own complete pairs). Computes the
// upper triangle and mirrors it, which is exact: r(x, y) and r(y, x) are the same expression.
CorrelationMatrix pearsonMatrix(const std::vector<OptionalColumn>& columns);

}  // namespace RelationshipTests
}  // namespace zentra
