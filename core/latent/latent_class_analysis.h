#pragma once

// Latent profile models (continuous indicators, a mean and a standard deviation per class and
// indicator) and latent class models (categorical indicators given as text, category
// probabilities per class and indicator), both with indicators independent within a class and
// fitted by EM from several seeded random starts. Every start is drawn from the one generator
// before any is run; the starts may run on several threads and the best one is chosen in start
// order, so the result depends only on the arguments.

#include "core/model/analysis_readiness.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class LatentMixtureMode { profile, classAnalysis };

inline constexpr std::array<LatentMixtureMode, 2> allLatentMixtureModes{LatentMixtureMode::profile,
                                                                         LatentMixtureMode::classAnalysis};

// "profile", "classAnalysis".
std::string_view rawValue(LatentMixtureMode mode);
std::optional<LatentMixtureMode> latentMixtureModeFromRawValue(std::string_view text);

struct LatentClassProfile {
    double proportion = 0.0;
    std::optional<std::vector<double>> means;               // profile model
    std::optional<std::vector<double>> standardDeviations;  // profile model
    // Class model: per indicator, the probability of each of its categories (label order).
    std::optional<std::vector<std::vector<double>>> responseProbs;

    bool operator==(const LatentClassProfile&) const = default;
};

struct LatentClassResult {
    LatentMixtureMode mode = LatentMixtureMode::profile;
    std::int64_t classCount = 0;
    std::vector<LatentClassProfile> profiles;  // reporting order; empty when blocked
    std::vector<std::int64_t> assignments;     // per complete case, its modal class
    std::vector<std::vector<double>> assignmentPosterior;
    std::vector<std::string> variableNames;
    std::optional<std::vector<std::vector<std::string>>> categoryLabels;  // class model, fitted
    double logLikelihood = 0.0;
    double bic = 0.0;
    double aic = 0.0;
    double entropy = 0.0;
    std::int64_t n = 0;
    bool converged = false;
    std::int64_t iterations = 0;
    AnalysisReadiness readiness;

    bool operator==(const LatentClassResult&) const = default;
};

namespace LatentClassModel {

// The application's settings.
inline constexpr std::int64_t kDefaultMaxIterations = 200;
inline constexpr std::int64_t kDefaultRandomStarts = 12;
inline constexpr std::uint64_t kDefaultSeed = 1;

// Nothing for fewer than two columns, names of another count, classCount outside 2..6 or
// columns of unequal length; a blocked result when too few complete cases (or, in the class
// model, categories) remain. maxIterations below 1 runs one EM iteration; randomStarts below 1
// makes one start. Rows with a missing (profile: or non-finite) value are left out. `cancel`,
// when given, is read once per EM iteration; once it is set the fit gives nothing.
// `threadCount` 0 lets the fit choose; the result is the same for every value.
std::optional<LatentClassResult> fitProfile(const std::vector<std::vector<std::optional<double>>>& indicators,
                                            const std::vector<std::string>& variableNames,
                                            std::int64_t classCount, std::int64_t maxIterations,
                                            std::int64_t randomStarts, std::uint64_t seed,
                                            const std::shared_ptr<const std::atomic<bool>>& cancel = nullptr,
                                            std::int64_t threadCount = 0);

// Values are trimmed of white space and line breaks; an empty one is missing. Category labels
// come from the complete cases only, in order of first appearance.
std::optional<LatentClassResult> fitClass(const std::vector<std::vector<std::optional<std::string>>>& indicators,
                                          const std::vector<std::string>& variableNames,
                                          std::int64_t classCount, std::int64_t maxIterations,
                                          std::int64_t randomStarts, std::uint64_t seed,
                                          const std::shared_ptr<const std::atomic<bool>>& cancel = nullptr,
                                          std::int64_t threadCount = 0);

// 1 + sum t ln t / (n ln K) over posterior rows, t floored at 1e-15, capped at 1; 0 when it is
// negative or not a number, for no rows or for K < 2.
double relativeEntropy(const std::vector<std::vector<double>>& posterior, std::int64_t classCount);

}  // namespace LatentClassModel

}  // namespace zentra
