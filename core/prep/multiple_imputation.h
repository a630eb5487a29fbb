#pragma once

// Filling missing cells of numeric columns: single imputation (column mean, column median, one
// regression pass), chained-equation multiple imputation with predictive mean matching, and
// Rubin's rules for pooling one scalar over the imputed data sets.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/analysis_readiness.h"
#include "core/numerics/multiple_imputation_pooling.h"
#include "core/numerics/split_mix64.h"
#include "core/prep/numeric_column.h"

namespace zentra {

// The columns after single imputation. A column with no observed value cannot be filled by any
// of the three rules: it stays missing (never zeros), is listed in unimputableColumns and is
// never used to predict another column.
struct SingleImputationResult {
    std::vector<NumericColumn> columns;
    std::vector<std::int64_t> unimputableColumns;  // ascending

    bool operator==(const SingleImputationResult&) const = default;
};

// A completed data set: rows of values, one per variable, in column order (the form the pooled
// analyses over imputed data sets take).
using ImputedDataset = std::vector<std::vector<double>>;

struct MultipleImputationResult {
    std::int64_t m = 0;
    std::int64_t iterations = 0;
    // Observed cells as given, imputed cells filled; every cell of a column without any
    // observed value is NaN.
    std::vector<ImputedDataset> imputedDatasets;
    std::vector<std::string> variableNames;
    std::uint64_t seed = 0;
    AnalysisReadiness readiness;

    bool operator==(const MultipleImputationResult&) const = default;
};

// Where a run stands, reported after every finished iteration.
struct ImputationProgress {
    std::int64_t dataset = 0;    // 1-based
    std::int64_t iteration = 0;  // 1-based, within the data set
    std::int64_t completedIterations = 0;
    std::int64_t totalIterations = 0;  // m x maxIterations

    double fraction() const {
        return totalIterations > 0
                   ? static_cast<double>(completedIterations) / static_cast<double>(totalIterations)
                   : 1.0;
    }
};

namespace MultipleImputation {

inline constexpr const char* kNothingMissingMessage =
    "No values are missing, so imputation returns the observed data unchanged.";
inline constexpr const char* kHeavyMissingnessMessage =
    "More than 40% of cells are missing; imputed values carry substantial uncertainty and should "
    "be treated as exploratory.";
inline constexpr const char* kMinimumRequired =
    "at least one observed value per variable; 30+ rows and 5+ imputations recommended";

// "These variables have no observed values and cannot be imputed; they are left missing rather
// than filled: a, b." for the given column positions (names past the list are V1, V2, ...).
std::string unimputableMessage(std::span<const std::int64_t> columns,
                               std::span<const std::string> variableNames);

// The row count is the first column's; a shorter column is missing past its end and a longer
// one is cut, so a mismatch never reads out of bounds.
SingleImputationResult meanImpute(std::span<const NumericColumn> columns);
SingleImputationResult medianImpute(std::span<const NumericColumn> columns);
// One pass over the columns in order: each is regressed on the other imputable columns over the
// rows where all of them are observed, and its missing cells take the prediction from the
// filled copy (mean fills, and regression values already written this pass).
SingleImputationResult regressionImpute(std::span<const NumericColumn> columns);

// Least squares with an intercept: [intercept, slope 1, ..., slope k], or nothing with too few
// cases (c <= k), mismatched sizes or a rank-deficient design.
std::optional<std::vector<double>> solveOLS(const std::vector<std::vector<double>>& designRows,
                                            const std::vector<double>& y);
// The same from a row-major design that already holds the intercept column first.
std::optional<std::vector<double>> solveOLSWithIntercept(const std::vector<double>& design,
                                                         std::int64_t rows, std::int64_t cols,
                                                         const std::vector<double>& y);

// The k donors nearest to target (by |predicted - target|, lower index first on equal
// distance), nearest first.
std::vector<std::int64_t> nearestDonorIndices(std::span<const double> donorPredicted,
                                              double target, std::int64_t k);

// The same donors found fast: `order` lists the donors by (predicted, index) ascending (from
// donorOrder), and the search walks outwards from the target one run of equal distances at a
// time. Writes the first `need` donors of the rule above into `out`.
std::vector<std::int64_t> donorOrder(std::span<const double> donorPredicted);
void nearestDonorsInOrder(std::span<const double> donorPredicted, std::span<const std::int64_t> order,
                          double target, std::size_t need, std::vector<std::int64_t>& out);

using ContinueCallback = std::function<bool()>;
using ProgressCallback = std::function<void(const ImputationProgress&)>;

// Chained equations with predictive mean matching (donorCount >= 1) or a normal draw around
// the least-squares prediction (donorCount < 1). shouldContinue is asked before every
// variable's step in every iteration of every data set (once per iteration when nothing is
// missing); an answer of false gives nothing. progress is told after every iteration. Nothing for invalid shapes, m < 1, maxIterations < 1, or a result too large to hold.
std::optional<MultipleImputationResult> impute(std::span<const NumericColumn> columns,
                                               std::span<const std::string> variableNames,
                                               std::int64_t m, std::int64_t maxIterations,
                                               std::uint64_t seed, std::int64_t donorCount,
                                               const ContinueCallback& shouldContinue = {},
                                               const ProgressCallback& progress = {});

// impute with donorCount 5, then the target column's mean pooled over the data sets.
std::optional<PooledEstimate> pooledMean(std::span<const NumericColumn> columns,
                                         std::span<const std::string> variableNames,
                                         const std::string& target, std::int64_t m,
                                         std::int64_t maxIterations, std::uint64_t seed,
                                         double confidenceLevel);

}  // namespace MultipleImputation
}  // namespace zentra
