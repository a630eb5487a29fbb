#pragma once

// What a survival chart draws for one Kaplan-Meier stratum: the step curve of S(t) from time 0,
// its pointwise 95% band on the log scale (as R's survfit draws by default), and where censored
// cases sit on the curve. Pure, no Qt, so the numbers behind every mark are tested without a
// display.

#include "core/survival/survival_analysis.h"

#include <vector>

namespace zentra {

struct SurvivalStep {
    double from = 0.0;  // the curve holds `survival` from this time ...
    double to = 0.0;    // ... up to this one
    double survival = 1.0;
    // The band over the step; absent (NaN) once the curve has no standard error (it reached 0).
    double lower = 1.0;
    double upper = 1.0;

    bool operator==(const SurvivalStep&) const = default;
};

struct SurvivalMark {
    double time = 0.0;
    double survival = 1.0;

    bool operator==(const SurvivalMark&) const = default;
};

namespace SurvivalCurveModel {

// The normal quantile of a two-sided 95% band.
inline constexpr double bandZ = 1.959963984540054;

// One step per interval between event times, starting at time 0 with S = 1 and ending at
// `endTime` (the last time the stratum follows, or the last event time when larger).
std::vector<SurvivalStep> steps(const KaplanMeierStratum& stratum, double endTime);

// Each censoring time with the curve's height there (after the events of that same time).
std::vector<SurvivalMark> censorMarks(const KaplanMeierStratum& stratum);

// The largest event or censoring time of any stratum; 0 when there is none.
double lastTime(const KaplanMeierResult& result);

}  // namespace SurvivalCurveModel

}  // namespace zentra
