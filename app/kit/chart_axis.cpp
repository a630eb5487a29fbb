/*
 * Chooses round tick positions for a chart axis and writes their labels. niceScale gets a step
 * from niceStep, then pushes both ends of the range out to multiples of it. tickLabel derives its
 * decimals from the step, so a tick must be labelled with the step of its own scale.
 */
#include "app/kit/chart_axis.h"

#include "core/model/text.h"

#include <algorithm>
#include <cmath>

namespace zentra::ChartAxis {

namespace {

// Splits rough, which must be positive, into a power of ten and a fraction, then rounds the
// fraction up: 18.8 is 1.88 times 10, so the step is 20.
double niceStep(double rough, bool wholeSteps) {
    const double exponent = std::floor(std::log10(rough));
    const double base = std::pow(10.0, exponent);
    const double fraction = rough / base;
    double nice = 10.0;
    if (fraction <= 1.0) nice = 1.0;
    else if (fraction <= 2.0) nice = 2.0;
    else if (fraction <= 2.5 && !wholeSteps) nice = 2.5;
    else if (fraction <= 5.0) nice = 5.0;
    // A rough step of 0.2 would round to 0 here, and niceScale divides by the step; the floor of 1
    // prevents that.
    return wholeSteps ? std::max(1.0, std::round(nice * base)) : nice * base;
}

}  // namespace

AxisScale niceScale(double low, double high, int maxTicks, bool wholeSteps) {
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0.0;
        high = 1.0;
    }
    if (low > high) std::swap(low, high);
    if (high - low <= 0.0) {
        const double pad = low == 0.0 ? 1.0 : std::abs(low) * 0.1;
        low -= pad;
        high += pad;
    }
    maxTicks = std::max(2, maxTicks);
    const double step = niceStep((high - low) / static_cast<double>(maxTicks - 1), wholeSteps);
    AxisScale scale;
    scale.step = step;
    // The slack stops rounding noise in the division from adding a whole extra step when a bound
    // already lies on a tick.
    scale.lower = std::floor(low / step + 1e-9) * step;
    scale.upper = std::ceil(high / step - 1e-9) * step;
    if (scale.upper <= scale.lower) scale.upper = scale.lower + step;
    const long long count = std::llround((scale.upper - scale.lower) / step);
    for (long long i = 0; i <= count; ++i) {
        double tick = scale.lower + step * static_cast<double>(i);
        if (std::abs(tick) < step * 1e-9) tick = 0.0;
        scale.ticks.push_back(tick);
    }
    return scale;
}

std::string tickLabel(double value, double step) {
    int decimals = 0;
    if (step > 0.0 && std::isfinite(step)) {
        // Enough decimals that step (a 1, 2, 2.5 or 5 multiple of a power of ten) is exact.
        while (decimals < 10 && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6) {
            ++decimals;
        }
    }
    std::string text = Text::formatFixed(value, decimals);
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace zentra::ChartAxis
