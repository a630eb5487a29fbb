#pragma once

// Pearson's chi-square goodness-of-fit test of category counts against expected proportions
// (uniform when none are given).

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct GoodnessOfFitResult {
    double statistic = 0.0;
    std::int64_t degreesOfFreedom = 0;
    double pValue = 0.0;
    std::vector<std::string> categoryLabels;
    std::vector<std::int64_t> observed;
    std::vector<double> expected;
    // Empty, or one sentence about expected counts below 5.
    std::vector<std::string> warnings;
    AnalysisReadiness readiness;

    bool operator==(const GoodnessOfFitResult&) const = default;
};

namespace GoodnessOfFit {

// Counts form. Labels are used when there is one per count, else "Category 1", "Category 2", ….
// Proportions with one entry per count are normalised weights (proportions, percentages and raw
// weights give the same test) and must all be positive; otherwise the expectation is uniform.
// Nothing for fewer than two counts, a total below 1, or a weight that is not positive.
std::optional<GoodnessOfFitResult> chiSquare(std::span<const std::int64_t> observed,
                                             const std::optional<std::vector<std::string>>& categoryLabels = std::nullopt,
                                             const std::optional<std::vector<double>>& expectedProportions = std::nullopt);

// Labels form: missing-value markers are dropped, categories in order of first appearance. With
// proportions, each category takes the weight given for exactly its label (canonical
// equivalence aside); a category without one makes the result nothing.
std::optional<GoodnessOfFitResult> chiSquare(
    std::span<const std::string_view> categories,
    const std::optional<std::map<std::string, double>>& expectedProportions = std::nullopt);
std::optional<GoodnessOfFitResult> chiSquare(
    std::span<const std::string> categories,
    const std::optional<std::map<std::string, double>>& expectedProportions = std::nullopt);

}  // namespace GoodnessOfFit
}  // namespace zentra
