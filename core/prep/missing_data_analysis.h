#pragma once

// How much is missing, where, and in which combinations; and Little's chi-square test of
// whether the data are missing completely at random.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/analysis_readiness.h"
#include "core/prep/numeric_column.h"

namespace zentra {

struct VariableMissingness {
    std::string name;
    std::int64_t missingCount = 0;
    double missingPercent = 0;

    bool operator==(const VariableMissingness&) const = default;
};

struct MissingPattern {
    std::vector<bool> present;  // one per variable, in column order
    std::int64_t count = 0;

    bool operator==(const MissingPattern&) const = default;
};

struct MissingDataSummary {
    std::int64_t nRows = 0;
    std::int64_t nVariables = 0;
    std::int64_t totalCells = 0;
    std::int64_t missingCells = 0;
    double missingCellPercent = 0;
    std::int64_t completeCases = 0;
    double completeCasePercent = 0;
    std::vector<VariableMissingness> perVariable;
    std::vector<MissingPattern> patterns;  // most frequent first, at most patternCap
    std::int64_t distinctPatternCount = 0;

    bool operator==(const MissingDataSummary&) const = default;
};

struct LittleMCARResult {
    double statistic = 0;
    std::int64_t degreesOfFreedom = 0;
    double pValue = 0;
    std::int64_t patternCount = 0;
    AnalysisReadiness readiness;

    bool operator==(const LittleMCARResult&) const = default;
};

namespace MissingDataAnalysis {

inline constexpr std::int64_t patternCap = 50;

inline constexpr const char* kSingularPatternMessage =
    "A missing-data pattern produced a singular covariance (collinear or constant variables). "
    "Little's MCAR test cannot be computed.";
inline constexpr const char* kNoDegreesOfFreedomMessage =
    "Degrees of freedom are not positive (too few missing-data patterns relative to variables). "
    "Little's MCAR test does not apply.";
inline constexpr const char* kInvalidStatisticMessage =
    "The chi-square statistic is not a finite, non-negative number (extreme or non-finite "
    "values). Little's MCAR test cannot be computed.";

// Columns may differ in length: the rows are as many as the longest column, and a shorter
// column is missing past its end. A variable without a name is called V1, V2, ...
MissingDataSummary summary(std::span<const NumericColumn> columns,
                           std::span<const std::string> variableNames);

// Nothing when there are no columns or no rows. A pattern whose covariance block is not
// positive definite, df < 1, or a statistic that is not finite and non-negative blocks the
// result and leaves the p value NaN.
std::optional<LittleMCARResult> littleMCAR(std::span<const NumericColumn> columns,
                                           std::span<const std::string> variableNames);

}  // namespace MissingDataAnalysis
}  // namespace zentra
