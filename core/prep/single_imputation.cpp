/*
 * Fills missing cells with a column's mean, its median or a least-squares prediction, and holds
 * the regression solver behind the last. Columns are first brought to a common length, then a
 * shared routine applies the mean or median rule column by column. Regression starts from the
 * mean-filled result and overwrites cells where a model can be fitted, so the mean remains
 * wherever it cannot. Both solver entry points end in the same QR solution.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/numerics/linear_algebra.h"
#include "core/prep/multiple_imputation.h"

namespace zentra::MultipleImputation {
namespace {

// The columns cut or padded (with missing cells) to the first column's row count.
std::vector<NumericColumn> alignedToFirstColumn(std::span<const NumericColumn> columns) {
    std::vector<NumericColumn> out;
    if (columns.empty()) return out;
    const std::size_t n = columns.front().size();
    out.reserve(columns.size());
    for (const auto& column : columns) {
        // Starts as n missing cells, so a column of 2 rows beside a first column of 3 keeps its
        // third cell missing.
        NumericColumn aligned(n);
        std::copy_n(column.begin(), std::min(n, column.size()), aligned.begin());
        out.push_back(std::move(aligned));
    }
    return out;
}

std::vector<double> observedValues(const NumericColumn& column) {
    std::vector<double> values;
    for (const auto& cell : column) {
        if (cell) values.push_back(*cell);
    }
    return values;
}

// Needs at least one value, as an empty list would divide 0 by 0; fillEachColumn skips such
// columns before calling the rule.
double meanOf(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

// Takes a copy because it sorts. The list must not be empty, or the index c / 2 - 1 would wrap
// around.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end(), [](double a, double b) {
        // NaN last, so a stray NaN cannot break the sort.
        return std::isnan(b) ? !std::isnan(a) : a < b;
    });
    const std::size_t c = values.size();
    // Five values give index 2. Four values, such as 1, 2, 4, 9, average indices 1 and 2, giving
    // 3.
    if (c % 2 == 1) return values[c / 2];
    return (values[c / 2 - 1] + values[c / 2]) * 0.5;
}

// The rule receives a column's observed values, at least one, and returns the number for all its
// gaps. Columns are handled independently, so a filled value never influences another column.
template <class FillRule>
SingleImputationResult fillEachColumn(std::span<const NumericColumn> columns, FillRule fill) {
    SingleImputationResult result;
    result.columns = alignedToFirstColumn(columns);
    for (std::size_t j = 0; j < result.columns.size(); ++j) {
        auto& column = result.columns[j];
        const auto observed = observedValues(column);
        if (observed.empty()) {
            // A column with no rows has nothing to fill and is not reported as unimputable.
            if (!column.empty()) result.unimputableColumns.push_back(static_cast<std::int64_t>(j));
            continue;
        }
        const double value = fill(observed);
        for (auto& cell : column) {
            if (!cell) cell = value;
        }
    }
    return result;
}

}  // namespace

// With the positions 0 and 3 and the single name "age", the list ends in "age, V4.".
std::string unimputableMessage(std::span<const std::int64_t> columns,
                               std::span<const std::string> variableNames) {
    std::string message =
        "These variables have no observed values and cannot be imputed; they are left missing "
        "rather than filled: ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) message += ", ";
        const auto j = static_cast<std::size_t>(columns[i]);
        if (j < variableNames.size()) {
            message += variableNames[j];
        } else {
            char buffer[24];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, j + 1).ptr;
            message += 'V';
            message.append(buffer, end);
        }
    }
    return message + ".";
}

SingleImputationResult meanImpute(std::span<const NumericColumn> columns) {
    return fillEachColumn(columns, meanOf);
}

SingleImputationResult medianImpute(std::span<const NumericColumn> columns) {
    return fillEachColumn(columns, medianOf);
}

// Fits read the untouched input, so filled values never act as observed data, while predictions
// read the result, where usable columns have no gaps left. Column order matters: a later column's
// prediction sees regression values written for earlier ones.
SingleImputationResult regressionImpute(std::span<const NumericColumn> columns) {
    const auto input = alignedToFirstColumn(columns);
    SingleImputationResult result = meanImpute(input);
    const std::size_t p = input.size();
    // Also covers an empty column list, so taking the first column below is valid.
    if (p < 2) return result;
    const std::size_t n = input.front().size();
    std::vector<bool> usable(p, true);
    for (const auto j : result.unimputableColumns) usable[static_cast<std::size_t>(j)] = false;

    for (std::size_t j = 0; j < p; ++j) {
        if (!usable[j]) continue;
        std::vector<std::size_t> missingRows;
        for (std::size_t r = 0; r < n; ++r) {
            if (!input[j][r]) missingRows.push_back(r);
        }
        if (missingRows.empty()) continue;
        std::vector<std::size_t> predictors;
        for (std::size_t k = 0; k < p; ++k) {
            if (k != j && usable[k]) predictors.push_back(k);
        }
        if (predictors.empty()) continue;

        const std::size_t cols = predictors.size() + 1;
        std::vector<double> design;
        std::vector<double> y;
        for (std::size_t r = 0; r < n; ++r) {
            if (!input[j][r]) continue;
            // A row enters the fit only if the target and every predictor were observed, so one
            // sparse predictor can shrink the sample for the whole model.
            const bool complete = std::all_of(predictors.begin(), predictors.end(),
                                              [&](std::size_t k) { return input[k][r].has_value(); });
            if (!complete) continue;
            design.push_back(1.0);
            for (const auto k : predictors) design.push_back(*input[k][r]);
            y.push_back(*input[j][r]);
        }
        // Stricter than the solver, which accepts as many rows as coefficients: two predictors
        // make 3 coefficients and need at least 4 rows. Otherwise the mean fills stay.
        if (y.size() <= cols) continue;
        const auto beta = solveOLSWithIntercept(design, static_cast<std::int64_t>(y.size()),
                                                static_cast<std::int64_t>(cols), y);
        if (!beta) continue;
        for (const auto r : missingRows) {
            double value = (*beta)[0];
            for (std::size_t k = 0; k < predictors.size(); ++k) {
                // Coefficient 0 is the intercept, so predictor k pairs with k + 1. With
                // coefficients 1 and 2 and a predictor filled with 3, the cell becomes 7.
                value += (*beta)[k + 1] * *result.columns[predictors[k]][r];
            }
            result.columns[j][r] = value;
        }
    }
    return result;
}

// The sizes are checked first because the design is a flat array whose shape is known only from
// rows and cols. Two columns need at least two rows.
std::optional<std::vector<double>> solveOLSWithIntercept(const std::vector<double>& design,
                                                         std::int64_t rows, std::int64_t cols,
                                                         const std::vector<double>& y) {
    if (rows <= 0 || cols <= 0 || static_cast<std::int64_t>(y.size()) != rows || rows <= cols - 1 ||
        static_cast<std::int64_t>(design.size()) != rows * cols) {
        return std::nullopt;
    }
    // Factoring the design as QR reduces least squares to the triangular system R * beta = Q'y,
    // solved by back substitution.
    const auto qr = LinearAlgebra::qrDecompose(design, rows, cols);
    if (!qr) return std::nullopt;
    return LinearAlgebra::solveUpperTriangular(qr->r, cols, qr->qtb(y));
}

// Prepends the intercept column, so a row (4, 7) is stored as 1, 4, 7, and hands the flat design
// on. The first row sets the number of predictors; a row of another length rejects the whole
// input.
std::optional<std::vector<double>> solveOLS(const std::vector<std::vector<double>>& designRows,
                                            const std::vector<double>& y) {
    const std::size_t c = designRows.size();
    if (c == 0 || y.size() != c) return std::nullopt;
    const std::size_t k = designRows.front().size();
    if (c <= k) return std::nullopt;
    std::vector<double> design;
    design.reserve(c * (k + 1));
    for (const auto& row : designRows) {
        if (row.size() != k) return std::nullopt;
        design.push_back(1.0);
        design.insert(design.end(), row.begin(), row.end());
    }
    return solveOLSWithIntercept(design, static_cast<std::int64_t>(c),
                                 static_cast<std::int64_t>(k + 1), y);
}

}  // namespace zentra::MultipleImputation
