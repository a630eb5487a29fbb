#pragma once

// Time-to-event analyses: product-limit (Kaplan-Meier) survival curves, overall or by group, and
// the Cox proportional hazards model with Breslow ties. Both take a follow-up time (>= 0) and an
// event indicator (0 = censored, any other value = event) with missing cells, and never throw:
// data problems that still allow an estimate are caution issues in the readiness record.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct KaplanMeierPoint {
    double time = 0.0;      // a distinct event time
    double survival = 1.0;  // just after `time`, never below 0
    std::int64_t nAtRisk = 0;
    std::int64_t events = 0;
    // Greenwood standard error of `survival`; NaN once every case at risk has had the event.
    double standardError = 0.0;

    bool operator==(const KaplanMeierPoint&) const = default;
};

struct KaplanMeierStratum {
    std::string name;  // group label, or "Overall"
    std::int64_t n = 0;
    std::int64_t events = 0;
    // The first event time at which the curve is at or below 0.5 (so a curve that lands exactly
    // on 0.5 has that time as its median); nothing when the curve stays above 0.5.
    std::optional<double> median;
    std::vector<KaplanMeierPoint> points;  // ascending time
    // The distinct times at which at least one case left the risk set without the event
    // (ascending): where a drawn curve marks its censored cases.
    std::vector<double> censoredTimes;

    bool operator==(const KaplanMeierStratum&) const = default;
};

struct KaplanMeierResult {
    std::vector<KaplanMeierStratum> strata;  // ascending by name
    AnalysisReadiness readiness;

    bool operator==(const KaplanMeierResult&) const = default;
};

struct CoxCoefficient {
    std::string name;
    double estimate = 0.0;  // log hazard ratio
    double standardError = 0.0;
    double hazardRatio = 0.0;
    double z = 0.0;       // NaN when the variance is not above 0
    double pValue = 0.0;  // two-sided normal; NaN when z is not finite
    double lowerHR = 0.0;
    double upperHR = 0.0;

    bool operator==(const CoxCoefficient&) const = default;
};

struct CoxResult {
    std::vector<CoxCoefficient> coefficients;  // one per predictor, in the order given; none when blocked
    std::int64_t n = 0;
    std::int64_t events = 0;
    double logLikelihood = 0.0;      // NaN when blocked
    double nullLogLikelihood = 0.0;  // NaN when blocked
    bool converged = false;
    std::int64_t iterations = 0;     // 0 when blocked
    AnalysisReadiness readiness;

    bool operator==(const CoxResult&) const = default;
};

namespace SurvivalAnalysis {

// Rows with a finite time >= 0 and a finite event value are used (an infinite time is missing,
// not a last event time); with a group list, rows whose label is blank after trimming are
// dropped. Nothing for lists of unequal length or when
// no row is usable.
std::optional<KaplanMeierResult> kaplanMeier(
    std::span<const std::optional<double>> time, std::span<const std::optional<double>> event,
    std::optional<std::span<const std::string>> group = std::nullopt);

// Breslow partial likelihood maximised by Newton-Raphson with step halving, the predictors
// centred. Rows are used as by kaplanMeier, with every predictor present. Nothing for no
// predictors, a name list of another length or columns of unequal length; a blocked result, with
// no coefficient rows, when a used row holds a NaN or infinite predictor value, when there are no
// more complete rows than predictors, fewer than two events, or the information matrix is
// singular. maxIterations below 1 counts as 1.
std::optional<CoxResult> coxPH(std::span<const std::optional<double>> time,
                               std::span<const std::optional<double>> event,
                               const std::vector<std::vector<std::optional<double>>>& predictors,
                               const std::vector<std::string>& predictorNames,
                               double confidenceLevel, std::int64_t maxIterations);

// The application's settings.
inline constexpr double kCoxConfidenceLevel = 0.95;
inline constexpr std::int64_t kCoxMaxIterations = 40;

}  // namespace SurvivalAnalysis

}  // namespace zentra
