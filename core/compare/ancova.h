#pragma once

// One-way analysis of covariance: one numeric outcome compared across the levels of one
// grouping variable with one or more numeric covariates held at their means. The group's sum
// of squares is the rise in residual sum of squares when the group terms leave the model
// (treatment coding, first level the reference); there are no group-by-covariate terms.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct ANCOVAAdjustedMean {
    std::string group;  // exactly as it stood in the input
    std::int64_t n = 0;
    double rawMean = 0.0;
    double adjustedMean = 0.0;  // predicted with every covariate at its mean over all complete cases

    bool operator==(const ANCOVAAdjustedMean&) const = default;
};

struct ANCOVACovariateEffect {
    std::string name;
    double coefficient = 0.0;
    double standardError = 0.0;
    std::optional<double> t;       // absent when the standard error is not positive
    std::optional<double> pValue;

    bool operator==(const ANCOVACovariateEffect&) const = default;
};

// A blocked result (a model that cannot be estimated) has no adjusted means, no covariate
// effects and no statistics: its readiness says why.
struct ANCOVAResult {
    std::string groupFactorName;
    std::vector<ANCOVAAdjustedMean> adjustedMeans;  // levels of the complete rows, in group order
    std::vector<ANCOVACovariateEffect> covariateEffects;
    std::optional<double> groupF;
    std::int64_t groupDFNumerator = 0;    // k − 1
    std::int64_t groupDFDenominator = 0;  // n − k − q
    std::optional<double> groupPValue;
    std::optional<double> partialEtaSquared;
    std::int64_t n = 0;
    std::optional<double> meanSquareError;
    AnalysisReadiness readiness;

    bool operator==(const ANCOVAResult&) const = default;
};

namespace ANCOVATests {

inline constexpr const char* kSingularModelMessage =
    "The covariates cannot be separated from each other or from the groups (a covariate is "
    "constant, repeats another, or is fixed within each group), so the model cannot be "
    "estimated. Remove the redundant covariate.";
inline constexpr const char* kPerfectFitMessage =
    "The outcome is an exact function of the group and the covariates (no residual variance), so "
    "the F test is undefined. Check whether a covariate restates the outcome.";

// The most groups compared: beyond it (an identifier picked as the group, say) the result is
// blocked rather than building a cross-product matrix of that order squared.
inline constexpr std::int64_t kMaximumGroups = 1000;

// Nothing for: no covariates, a name count or a column length that does not match, fewer than
// two levels among complete cases, or no more complete cases than model terms. Too many groups,
// a singular model or a perfect fit give a blocked result.
std::optional<ANCOVAResult> test(std::span<const std::optional<double>> outcome, std::span<const std::string> groups,
                                 const std::vector<std::vector<std::optional<double>>>& covariates,
                                 std::span<const std::string> covariateNames, const std::string& groupFactorName);

std::optional<ANCOVAResult> test(std::span<const double> outcome, std::span<const std::string> groups,
                                 const std::vector<std::vector<double>>& covariates,
                                 std::span<const std::string> covariateNames, const std::string& groupFactorName);

}  // namespace ANCOVATests
}  // namespace zentra
