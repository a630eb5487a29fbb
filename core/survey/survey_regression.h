#pragma once

// Linear regression with sampling weights and design-based standard errors: the coefficients solve
// the weighted normal equations (by QR), their covariance is the sandwich B S B with B = (X'WX)^-1
// and S the between-PSU covariance of the case scores; t tests and intervals on the design
// degrees of freedom. Also the comparison of two groups' weighted means built on it.

#include "core/model/analysis_readiness.h"
#include "core/regression/regression_tests.h"
#include "core/survey/weighted_estimators.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct SurveyRegressionResult {
    std::vector<RegressionCoefficient> coefficients;  // intercept first; empty when blocked
    std::int64_t validN = 0;
    std::int64_t totalN = 0;
    std::int64_t predictorCount = 0;
    double sumOfWeights = 0.0;
    std::int64_t designDegreesOfFreedom = 0;
    double weightedRSquared = 0.0;  // NaN when undefined
    DesignVarianceMethod varianceMethod = DesignVarianceMethod::taylorLinearization;
    AnalysisReadiness readiness;

    bool operator==(const SurveyRegressionResult&) const = default;
};

struct SurveyMeansComparison {
    std::string group1;
    std::string group2;
    double mean1 = 0.0;
    double mean2 = 0.0;
    double difference = 0.0;  // mean2 - mean1
    double standardError = 0.0;
    double t = 0.0;
    double pValue = 0.0;
    double lowerBound = 0.0;
    double upperBound = 0.0;
    std::int64_t designDegreesOfFreedom = 0;
    std::int64_t n1 = 0;
    std::int64_t n2 = 0;
    DesignVarianceMethod varianceMethod = DesignVarianceMethod::taylorLinearization;
    AnalysisReadiness readiness;

    bool operator==(const SurveyMeansComparison&) const = default;
};

namespace SurveyRegression {

// Nothing for no predictors, names not matching the columns, columns of other lengths, or no
// more complete cases than coefficients.
std::optional<SurveyRegressionResult> weightedLeastSquares(
    const std::vector<std::vector<std::optional<double>>>& predictors, const std::vector<std::string>& predictorNames,
    const std::vector<std::optional<double>>& outcome, const std::vector<std::optional<double>>& weights,
    const std::optional<std::vector<std::string>>& strata, const std::optional<std::vector<std::string>>& clusters,
    double confidenceLevel);

}  // namespace SurveyRegression

namespace SurveyMeans {

// Weighted means of the rows labelled group1 and group2 (exact labels; other rows leave the
// design), compared by survey least squares on a group-2 indicator.
std::optional<SurveyMeansComparison> compareTwoGroups(const std::vector<std::optional<double>>& outcome,
                                                      const std::vector<std::string>& group,
                                                      const std::vector<std::optional<double>>& weights,
                                                      const std::optional<std::vector<std::string>>& strata,
                                                      const std::optional<std::vector<std::string>>& clusters,
                                                      const std::string& group1, const std::string& group2,
                                                      double confidenceLevel);

}  // namespace SurveyMeans

}  // namespace zentra
