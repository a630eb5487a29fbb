#pragma once

// The choices and the answer shared by the mixed-model fits: response family, estimator and
// degrees-of-freedom method, and the result record with its fixed-effect and variance rows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/analysis_readiness.h"

namespace zentra {

enum class MultilevelFamily { gaussian, binomial, poisson, ordinal };
enum class MultilevelEstimator { reml, ml };
enum class MultilevelDFMethod { wald, containment, satterthwaite, kenwardRoger };

inline constexpr std::array<MultilevelFamily, 4> allMultilevelFamilies{
    MultilevelFamily::gaussian, MultilevelFamily::binomial, MultilevelFamily::poisson,
    MultilevelFamily::ordinal};
inline constexpr std::array<MultilevelEstimator, 2> allMultilevelEstimators{
    MultilevelEstimator::reml, MultilevelEstimator::ml};
inline constexpr std::array<MultilevelDFMethod, 4> allMultilevelDFMethods{
    MultilevelDFMethod::wald, MultilevelDFMethod::containment, MultilevelDFMethod::satterthwaite,
    MultilevelDFMethod::kenwardRoger};

// The stored texts equal the case names; reading back is exact and case-sensitive.
std::string_view rawValue(MultilevelFamily family);
std::string_view rawValue(MultilevelEstimator estimator);
std::string_view rawValue(MultilevelDFMethod method);
std::optional<MultilevelFamily> multilevelFamilyFromRawValue(std::string_view text);
std::optional<MultilevelEstimator> multilevelEstimatorFromRawValue(std::string_view text);
std::optional<MultilevelDFMethod> multilevelDFMethodFromRawValue(std::string_view text);

struct MultilevelFixedEffect {
    std::string name;
    double estimate = 0;
    double standardError = 0;
    double z = 0;  // also the t statistic when `df` is present
    double pValue = 0;
    double lowerBound = 0;
    double upperBound = 0;
    std::optional<double> df;  // absent: normal reference (or a blocked fit)

    bool operator==(const MultilevelFixedEffect&) const = default;
};

struct MultilevelVarianceComponent {
    std::string name;
    double variance = 0;
    double standardDeviation = 0;

    bool operator==(const MultilevelVarianceComponent&) const = default;
};

struct MultilevelResult {
    std::vector<MultilevelFixedEffect> fixedEffects;
    std::vector<MultilevelVarianceComponent> varianceComponents;
    std::optional<double> icc;
    double logLikelihood = 0;
    std::optional<double> remlCriterion;
    MultilevelEstimator estimator = MultilevelEstimator::reml;
    std::int64_t n = 0;
    std::int64_t nClusters = 0;
    std::optional<std::int64_t> nClustersSecondary;
    std::int64_t predictorCount = 0;
    bool converged = false;
    std::int64_t iterations = 0;
    AnalysisReadiness readiness;
    std::optional<std::string> randomSlopeName;
    std::optional<double> randomEffectCorrelation;

    bool operator==(const MultilevelResult&) const = default;
};

}  // namespace zentra
