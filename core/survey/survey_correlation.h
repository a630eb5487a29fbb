#pragma once

// Pearson correlation of two numeric variables under sampling weights, with a design-based
// standard error by linearisation (the design variance of the total of its influence scores), a
// Student t test on the design degrees of freedom and an interval built on Fisher's z scale.

#include "core/model/analysis_readiness.h"
#include "core/survey/weighted_estimators.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct SurveyCorrelationResult {
    double r = 0.0;
    double standardError = 0.0;  // 0 when the score variance is not positive
    double t = 0.0;              // NaN when the standard error is 0
    double pValue = 0.0;
    double lowerBound = 0.0;
    double upperBound = 0.0;
    std::int64_t designDegreesOfFreedom = 0;
    std::int64_t validN = 0;
    std::int64_t totalN = 0;
    double sumOfWeights = 0.0;
    DesignVarianceMethod varianceMethod = DesignVarianceMethod::taylorLinearization;
    AnalysisReadiness readiness;

    bool operator==(const SurveyCorrelationResult&) const = default;
};

namespace SurveyCorrelation {

// Nothing for mismatched lengths, fewer than 3 complete cases, a blocked design, or a variable
// without weighted variance.
std::optional<SurveyCorrelationResult> weightedPearson(const std::vector<std::optional<double>>& x,
                                                       const std::vector<std::optional<double>>& y,
                                                       const std::vector<std::optional<double>>& weights,
                                                       const std::optional<std::vector<std::string>>& strata,
                                                       const std::optional<std::vector<std::string>>& clusters,
                                                       double confidenceLevel);

}  // namespace SurveyCorrelation

}  // namespace zentra
