#pragma once

// Simple mediation (X -> M -> Y with a Sobel test and a seeded percentile bootstrap of the
// indirect effect) and moderation (Y on X, W and X x W with simple slopes of X at three values of
// W). Both take aligned columns with missing cells, keep the complete rows in order and fit each
// model by least squares on its normal equations. They never throw: mismatched lengths, too few
// complete rows, a singular design or too few usable resamples give nothing.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

// One regression coefficient of a mediation path or moderation term.
struct MediationPath {
    std::string label;
    double estimate = 0.0;
    double standardError = 0.0;
    double t = 0.0;       // estimate / standardError; NaN when the standard error is not above 0
    double pValue = 0.0;  // two-sided Student t

    bool operator==(const MediationPath&) const = default;
};

struct MediationResult {
    MediationPath a;       // "a (X → M)"
    MediationPath b;       // "b (M → Y)"
    MediationPath cPrime;  // "c′ (direct)"
    MediationPath cTotal;  // "c (total)"
    double indirect = 0.0;  // a·b
    double sobelZ = 0.0;    // NaN when its standard error is 0
    double sobelP = 0.0;    // two-sided normal; NaN when z is not finite
    double bootLower = 0.0;
    double bootUpper = 0.0;
    std::int64_t bootstrapSamples = 0;  // resamples that gave an estimate (not those requested)
    std::optional<double> proportionMediated;  // indirect / c; nothing when |c| <= 1e-12
    std::int64_t n = 0;
    AnalysisReadiness readiness;

    bool operator==(const MediationResult&) const = default;
};

struct SimpleSlope {
    std::string label;
    double moderatorValue = 0.0;
    double slope = 0.0;
    double standardError = 0.0;
    double t = 0.0;
    double pValue = 0.0;

    bool operator==(const SimpleSlope&) const = default;
};

struct ModerationResult {
    std::vector<MediationPath> coefficients;  // (Intercept), X, W, covariates, X × W
    MediationPath interaction;                // the last coefficient
    std::vector<SimpleSlope> simpleSlopes;    // at W mean − 1 SD, mean, mean + 1 SD
    double rSquared = 0.0;
    std::int64_t n = 0;
    AnalysisReadiness readiness;

    bool operator==(const ModerationResult&) const = default;
};

namespace MediationAnalysis {

// The application's settings for the bootstrap.
inline constexpr std::int64_t kDefaultBootstrapSamples = 5000;
inline constexpr double kDefaultConfidenceLevel = 0.95;
inline constexpr std::uint64_t kDefaultSeed = 20260803;

// Paths a, b, c′ and c with the covariates in every model, and the percentile bootstrap of a·b
// over max(bootstrapSamples, 200) resamples drawn from one SplitMix64 stream started at `seed`.
// The resamples may be fitted on several threads; each starts at its own offset of that one
// stream, so the interval depends only on the inputs and the seed. `cancelRequested`, when
// given, is polled between resamples (possibly from several threads at once); once it answers
// true the analysis stops and gives nothing.
std::optional<MediationResult> simpleMediation(
    std::span<const std::optional<double>> x, std::span<const std::optional<double>> mediator,
    std::span<const std::optional<double>> outcome,
    const std::vector<std::vector<std::optional<double>>>& covariates,
    std::int64_t bootstrapSamples, double confidenceLevel, std::uint64_t seed,
    const std::function<bool()>& cancelRequested = {});

// Y on [1, X, W, covariates, X·W] with X and W as given (not centred).
std::optional<ModerationResult> moderation(
    std::span<const std::optional<double>> x, std::span<const std::optional<double>> moderator,
    std::span<const std::optional<double>> outcome,
    const std::vector<std::vector<std::optional<double>>>& covariates,
    const std::vector<std::string>& covariateNames, const std::string& xName,
    const std::string& moderatorName);

// The zero-based positions of the percentile bounds among `count` sorted estimates.
struct PercentileIndices {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
};
PercentileIndices bootstrapPercentileIndices(std::int64_t count, double confidenceLevel);

}  // namespace MediationAnalysis

}  // namespace zentra
