#pragma once

// Measurement invariance of a one-factor model across groups: the groups come from a column of
// labels, and one multi-group maximum-likelihood fit on the groups' covariance matrices and mean
// vectors is made at each of three nested levels (configural: same form; metric: equal
// loadings; scalar: equal loadings and intercepts). Each level is compared with the one before
// it by the chi-square difference and the change in CFI, and two verdict sentences say what the
// metric and the scalar comparison allow; a step above a failed level is not supported. Every
// step constrains all items at once.

#include "core/model/analysis_readiness.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct InvarianceLevelFit {
    std::string label;  // "Configural", "Metric (equal loadings)", "Scalar (equal intercepts)"
    double chiSquare = 0.0;
    std::int64_t degreesOfFreedom = 0;
    double pValue = 0.0;
    double cfi = 0.0;
    double rmsea = 0.0;
    // Against the level before; absent for the configural level.
    std::optional<double> deltaChiSquare;
    std::optional<std::int64_t> deltaDF;
    std::optional<double> deltaP;
    std::optional<double> deltaCFI;

    bool operator==(const InvarianceLevelFit&) const = default;
};

struct MeasurementInvarianceResult {
    std::vector<InvarianceLevelFit> levels;  // configural, metric, scalar
    std::vector<std::string> groups;         // trimmed labels, ascending
    std::vector<std::int64_t> groupSizes;
    std::vector<std::string> variableNames;
    std::vector<double> metricLoadings;         // p values, the marker's 1 first
    std::vector<double> latentMeanDifferences;  // G values, the first group's 0 first
    std::vector<std::string> verdicts;          // metric, then scalar
    std::int64_t n = 0;
    bool converged = false;
    AnalysisReadiness readiness;

    bool operator==(const MeasurementInvarianceResult&) const = default;
};

namespace MeasurementInvariance {

// indicators: p item columns; group: one label per row. Rows with an empty (trimmed) label or a
// missing or non-finite item value are dropped; groups with fewer than p + 5 complete rows are
// left out with a caution. Nothing when p < 3, the names or lengths do not match, fewer than
// two groups remain, or a group's covariance is not positive definite. `cancel`, when given, is
// read once per minimizer iteration; once it is set the analysis gives nothing.
std::optional<MeasurementInvarianceResult> run(
    const std::vector<std::vector<std::optional<double>>>& indicators,
    const std::vector<std::string>& variableNames, const std::vector<std::string>& group,
    const std::shared_ptr<const std::atomic<bool>>& cancel = nullptr);

// The verdict sentence of a level: it holds when its Δχ² p is at least .05 and its ΔCFI at
// least -0.01. Empty for a level without deltas.
std::string verdict(const InvarianceLevelFit& level, std::string_view name, std::string_view holdsText,
                    std::string_view failsText);

// The two verdict sentences (metric, then scalar) of the three levels, read as a ladder: a step
// is supported only when every level below it is. The configural level holds when its CFI is at
// least .90; a step above a failed level reads "… invariance not supported: metric (or
// configural) invariance failed", its own numbers still shown. Empty unless three levels.
std::vector<std::string> ladderVerdicts(const std::vector<InvarianceLevelFit>& levels);

inline constexpr double kConfiguralMinimumCFI = 0.90;
inline constexpr std::int64_t kInvarianceMaxIterations = 500;
inline constexpr double kInvarianceGradientTolerance = 1e-7;

}  // namespace MeasurementInvariance

}  // namespace zentra
