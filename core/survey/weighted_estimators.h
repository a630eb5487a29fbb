#pragma once

// Design-based mean, total, proportion and ratio of one variable, each with its standard error,
// a t interval on the design degrees of freedom, the design effect, Kish's effective sample size
// and a readiness verdict. The variance comes from the replicate weights when the design has
// them, otherwise from Taylor linearisation (between-PSU variance within strata).

#include "core/model/analysis_readiness.h"
#include "core/survey/survey_design.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class WeightedEstimand { mean, total, proportion, ratio };

std::string_view rawValue(WeightedEstimand estimand);
std::optional<WeightedEstimand> weightedEstimandFromRawValue(std::string_view text);

enum class DesignVarianceMethod { taylorLinearization, replicateWeights, naiveWeighted };

std::string_view rawValue(DesignVarianceMethod method);
std::string_view displayName(DesignVarianceMethod method);
std::optional<DesignVarianceMethod> designVarianceMethodFromRawValue(std::string_view text);

struct WeightedEstimate {
    std::optional<std::string> variableName;
    WeightedEstimand estimand = WeightedEstimand::mean;
    double estimate = 0.0;
    double standardError = 0.0;
    double confidenceIntervalLower = 0.0;
    double confidenceIntervalUpper = 0.0;
    double confidenceLevel = 0.95;
    std::int64_t designDegreesOfFreedom = 0;
    DesignVarianceMethod varianceMethod = DesignVarianceMethod::taylorLinearization;
    double sumOfWeights = 0.0;
    std::int64_t validN = 0;
    std::int64_t totalN = 0;
    std::optional<double> effectiveSampleSize;
    std::optional<double> designEffect;
    AnalysisReadiness readiness;

    bool operator==(const WeightedEstimate&) const = default;
};

namespace WeightedEstimators {

using OptionalColumn = std::vector<std::optional<double>>;

// Nothing when the values do not hold one entry per observation, or (ratio) when the weighted
// denominator total is 0. A blocked design or no complete case gives a blocked record.
std::optional<WeightedEstimate> mean(const OptionalColumn& values, const SurveyDesign& design,
                                     std::optional<std::string> variableName = std::nullopt);
std::optional<WeightedEstimate> total(const OptionalColumn& values, const SurveyDesign& design,
                                      std::optional<std::string> variableName = std::nullopt);
std::optional<WeightedEstimate> proportion(const std::vector<std::optional<bool>>& values, const SurveyDesign& design,
                                           std::optional<std::string> variableName = std::nullopt);
std::optional<WeightedEstimate> ratio(const OptionalColumn& numerator, const OptionalColumn& denominator,
                                      const SurveyDesign& design,
                                      std::optional<std::string> variableName = std::nullopt);

// Observations, ascending, with a positive finite weight, present stratum and cluster labels
// (when the design has them) and a present, finite value in every required column.
std::vector<std::int64_t> activeRowIndices(const SurveyDesign& design, const std::vector<OptionalColumn>& requiredNumeric);

// Taylor-linearisation variance of the weighted total of z (one value per observation) over the
// active rows: between-PSU variance within strata, times 1 - n_h/N_h with a correction.
double linearizedTotalVariance(const std::vector<double>& z, const SurveyDesign& design,
                               const std::vector<std::int64_t>& activeRows);

// Replicate-weight variance of the estimate, centred on the full-sample estimate.
double replicateVariance(WeightedEstimand estimand, const std::vector<double>& baseWeights,
                         const std::vector<double>& numerator, const std::optional<std::vector<double>>& denominator,
                         const ReplicateWeights& replicate, const std::vector<std::int64_t>& activeRows);

}  // namespace WeightedEstimators

}  // namespace zentra
