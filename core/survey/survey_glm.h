#pragma once

// Weighted binary logistic and Poisson regression by iteratively reweighted least squares (QR
// solves), with design-based sandwich standard errors, Student t tests on the design degrees of
// freedom, and intervals on the linear-predictor scale and exponentiated (odds or rate ratios).

#include "core/model/analysis_readiness.h"
#include "core/survey/weighted_estimators.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class SurveyGLMFamily { logistic, poisson };

// "Weighted logistic", "Weighted Poisson".
std::string_view displayName(SurveyGLMFamily family);

struct SurveyGLMCoefficient {
    std::string name;
    double estimate = 0.0;
    double standardError = 0.0;
    double z = 0.0;  // estimate / SE, referred to Student t on the design df
    double pValue = 0.0;
    double lowerBound = 0.0;
    double upperBound = 0.0;
    double expEstimate = 0.0;
    double expLowerBound = 0.0;
    double expUpperBound = 0.0;

    bool operator==(const SurveyGLMCoefficient&) const = default;
};

struct SurveyGLMResult {
    std::string family;
    std::vector<SurveyGLMCoefficient> coefficients;  // intercept first; empty when blocked
    std::int64_t validN = 0;
    std::int64_t totalN = 0;
    std::int64_t predictorCount = 0;
    double sumOfWeights = 0.0;
    std::int64_t designDegreesOfFreedom = 0;
    bool converged = false;
    std::int64_t iterations = 0;
    DesignVarianceMethod varianceMethod = DesignVarianceMethod::taylorLinearization;
    AnalysisReadiness readiness;

    bool operator==(const SurveyGLMResult&) const = default;
};

namespace SurveyGLM {

// Nothing only for inputs of inconsistent shape; every other failure is a blocked result.
std::optional<SurveyGLMResult> fit(SurveyGLMFamily family, const std::vector<std::vector<std::optional<double>>>& predictors,
                                   const std::vector<std::string>& predictorNames,
                                   const std::vector<std::optional<double>>& outcome,
                                   const std::vector<std::optional<double>>& weights,
                                   const std::optional<std::vector<std::string>>& strata,
                                   const std::optional<std::vector<std::string>>& clusters, double confidenceLevel);

}  // namespace SurveyGLM

}  // namespace zentra
