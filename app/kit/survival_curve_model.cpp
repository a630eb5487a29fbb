/*
 * Turns a stratum's event points and censoring times into level steps with band limits and into
 * heights for the censoring marks. Both walks go once from front to back and lastTime reads just
 * the last entries, so points and censored times must be in ascending order. A caller takes
 * lastTime of the whole result first and passes it to steps, so that the curves share one end.
 */
#include "app/kit/survival_curve_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra::SurvivalCurveModel {

std::vector<SurvivalStep> steps(const KaplanMeierStratum& stratum, double endTime) {
    std::vector<SurvivalStep> out;
    double from = 0.0;
    double survival = 1.0;
    double lower = 1.0;
    double upper = 1.0;
    for (const KaplanMeierPoint& point : stratum.points) {
        // Closes the interval before this event with the values held until now. An event at time 0
        // adds no step and just replaces the starting values.
        if (point.time > from) out.push_back({from, point.time, survival, lower, upper});
        from = point.time;
        survival = point.survival;
        // exp(±z·se(log S)) with se(log S) = se(S) / S; no band where S is 0 or its error unknown.
        if (survival > 0.0 && std::isfinite(point.standardError)) {
            // With S = 0.8 and an error of 0.05, spread is exp(1.96 * 0.0625), about 1.13, so the
            // band runs from about 0.71 to 0.90.
            const double spread = std::exp(bandZ * point.standardError / survival);
            lower = survival / spread;
            upper = std::min(1.0, survival * spread);
        } else {
            lower = upper = std::numeric_limits<double>::quiet_NaN();
        }
    }
    const double end = std::max(endTime, from);
    // A stratum without points still gets one step at S = 1, even of zero length, so callers may
    // use front().
    if (end > from || out.empty()) out.push_back({from, end, survival, lower, upper});
    return out;
}

std::vector<SurvivalMark> censorMarks(const KaplanMeierStratum& stratum) {
    std::vector<SurvivalMark> marks;
    auto point = stratum.points.begin();
    double survival = 1.0;
    for (double time : stratum.censoredTimes) {
        // The position carries over from one censoring time to the next. After events at 5 and 8,
        // a case censored at 8 takes the height that follows the event at 8.
        while (point != stratum.points.end() && point->time <= time) {
            survival = point->survival;
            ++point;
        }
        marks.push_back({time, survival});
    }
    return marks;
}

double lastTime(const KaplanMeierResult& result) {
    double last = 0.0;
    for (const KaplanMeierStratum& stratum : result.strata) {
        if (!stratum.points.empty()) last = std::max(last, stratum.points.back().time);
        if (!stratum.censoredTimes.empty()) last = std::max(last, stratum.censoredTimes.back());
    }
    return last;
}

}  // namespace zentra::SurvivalCurveModel
