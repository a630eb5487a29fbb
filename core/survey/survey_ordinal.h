#pragma once

// Weighted proportional-odds (cumulative-logit) regression of an ordered outcome on numeric
// predictors: P(Y <= k | x) = F(theta_k - x'beta), fitted by Newton's method on the weighted
// log-likelihood, with design-based sandwich standard errors for slopes and thresholds.

#include "core/model/analysis_readiness.h"
#include "core/regression/ordinal_regression.h"
#include "core/survey/weighted_estimators.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct SurveyOrdinalResult {
    std::vector<OrdinalPredictorEffect> predictorEffects;  // empty when blocked
    std::vector<OrdinalThreshold> thresholds;              // lowest first; empty when blocked
    std::int64_t validN = 0;
    std::int64_t totalN = 0;
    std::int64_t predictorCount = 0;
    std::int64_t levelCount = 0;
    double sumOfWeights = 0.0;
    std::int64_t designDegreesOfFreedom = 0;
    bool converged = false;
    DesignVarianceMethod varianceMethod = DesignVarianceMethod::taylorLinearization;
    AnalysisReadiness readiness;

    bool operator==(const SurveyOrdinalResult&) const = default;
};

namespace SurveyOrdinal {

// Nothing only for inputs of inconsistent shape. `levelLabels`, with one label per kept level in
// ascending code order, names the thresholds; `confidenceLevel` has no effect (no intervals).
std::optional<SurveyOrdinalResult> proportionalOdds(const std::vector<std::vector<std::optional<double>>>& predictors,
                                                    const std::vector<std::string>& predictorNames,
                                                    const std::vector<std::optional<std::int64_t>>& outcomeLevels,
                                                    const std::vector<std::optional<double>>& weights,
                                                    const std::optional<std::vector<std::string>>& strata,
                                                    const std::optional<std::vector<std::string>>& clusters,
                                                    const std::optional<std::vector<std::string>>& levelLabels,
                                                    double confidenceLevel);

}  // namespace SurveyOrdinal

}  // namespace zentra
