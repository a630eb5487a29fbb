#pragma once

// A restricted factor mixture model: a one-factor confirmatory model pooled over all complete
// cases gives the loadings and the covariance the mixture starts from; then a mixture of
// multivariate normals whose classes differ in their indicator means only, with one shared
// within-class covariance re-estimated at every step, is fitted by EM from a stratified start
// and seeded random starts. The starts are drawn before any runs; they may run on several
// threads and the best is chosen in start order, so the result depends only on the arguments.

#include "core/latent/structural_equation_model.h"
#include "core/model/analysis_readiness.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct FactorMixtureLoading {
    std::string factor;
    std::string indicator;
    double estimate = 0.0;
    std::optional<double> standardized;

    bool operator==(const FactorMixtureLoading&) const = default;
};

struct FactorMixtureResult {
    std::int64_t classCount = 0;
    std::vector<double> proportions;            // reported class order (ascending first mean)
    std::vector<std::vector<double>> means;     // K x p
    std::vector<std::int64_t> assignments;      // per complete case
    std::vector<std::vector<double>> assignmentPosterior;
    std::vector<std::string> variableNames;
    std::vector<double> sharedCovariance;       // p x p, row-major
    double logLikelihood = 0.0;
    double bic = 0.0;
    double entropy = 0.0;
    std::int64_t n = 0;
    bool converged = false;
    std::int64_t iterations = 0;
    std::vector<FactorMixtureLoading> cfaLoadings;
    SEMFitIndices cfaFit;
    AnalysisReadiness readiness;

    bool operator==(const FactorMixtureResult&) const = default;
};

namespace FactorMixtureModel {

// The application's settings.
inline constexpr std::int64_t kDefaultMaxIterations = 300;
inline constexpr std::int64_t kDefaultRandomStarts = 20;
inline constexpr std::uint64_t kDefaultSeed = 1;

// Nothing for fewer than three indicators, names of another count, classCount outside 2..6, a
// model that is not a one-factor measurement model, columns of unequal or zero length, too few
// complete cases (30 for two classes, 10 per class otherwise), a pooled model that does not
// fit, converge or name the indicators in column order, or an implied covariance that is not
// positive definite. Missing and non-finite values drop their row, for the pooled model too.
// maxIterations below 1 runs one EM iteration; randomStarts counts the stratified start.
// `cancel`, when given, is read once per iteration; once it is set the fit gives nothing.
// `threadCount` 0 lets the fit choose; the result is the same for every value.
std::optional<FactorMixtureResult> fit(const std::vector<std::vector<std::optional<double>>>& indicators,
                                       const std::vector<std::string>& variableNames, std::string_view cfaModel,
                                       std::int64_t classCount, std::int64_t maxIterations,
                                       std::int64_t randomStarts, std::uint64_t seed,
                                       const std::shared_ptr<const std::atomic<bool>>& cancel = nullptr,
                                       std::int64_t threadCount = 0);

}  // namespace FactorMixtureModel

}  // namespace zentra
