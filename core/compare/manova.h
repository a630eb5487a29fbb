#pragma once

// One-way MANOVA: two or more numeric outcomes compared jointly across the groups of one
// grouping variable, with Pillai's trace, Wilks' lambda, the Hotelling-Lawley trace and Roy's
// largest root, each with its F approximation.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct MANOVATestStatistic {
    std::string name;  // "Pillai's trace", "Wilks' lambda", "Hotelling-Lawley trace", "Roy's largest root"
    double statistic = 0.0;
    double approxF = 0.0;
    double dfNumerator = 0.0;
    double dfDenominator = 0.0;
    double pValue = 0.0;

    bool operator==(const MANOVATestStatistic&) const = default;
};

// A blocked result (too few groups or cases, a singular error matrix) carries no statistics;
// its readiness says why.
struct MANOVAResult {
    std::string groupFactorName;
    std::vector<std::string> dependentNames;
    std::vector<std::string> groups;  // distinct labels of the rows used, in group order
    std::optional<MANOVATestStatistic> pillai;
    std::optional<MANOVATestStatistic> wilks;
    std::optional<MANOVATestStatistic> hotellingLawley;
    std::optional<MANOVATestStatistic> roy;
    std::int64_t n = 0;  // rows used
    std::int64_t numberOfGroups = 0;
    std::int64_t numberOfDependentVariables = 0;
    std::int64_t hypothesisDF = 0;  // g − 1 (0 when g = 0)
    std::int64_t errorDF = 0;       // N − g, never below 0
    AnalysisReadiness readiness;

    bool operator==(const MANOVAResult&) const = default;
};

namespace MultivariateANOVA {

// Nothing for fewer than two outcomes, a name count that differs, or outcome columns whose
// length differs from the labels'. A row with a missing (or non-finite) outcome or a missing
// label is not used.
std::optional<MANOVAResult> test(const std::vector<std::vector<std::optional<double>>>& dependentColumns,
                                 const std::vector<std::string>& dependentNames, std::span<const std::string> groups,
                                 const std::string& groupFactorName);
std::optional<MANOVAResult> test(const std::vector<std::vector<double>>& dependentColumns,
                                 const std::vector<std::string>& dependentNames, std::span<const std::string> groups,
                                 const std::string& groupFactorName);

}  // namespace MultivariateANOVA
}  // namespace zentra
