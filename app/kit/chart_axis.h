#pragma once

// Readable axis ticks: round steps of 1, 2, 2.5 or 5 times a power of ten, and labels with
// just enough decimals to tell neighbouring ticks apart. Pure, locale-independent.

#include <string>
#include <vector>

namespace zentra {

struct AxisScale {
    double lower = 0.0;  // the drawn range, widened to whole steps
    double upper = 1.0;
    double step = 1.0;
    std::vector<double> ticks;
};

namespace ChartAxis {

// A scale covering [low, high] with at most about `maxTicks` ticks. A degenerate range is
// widened around its value; non-finite input gives the range 0 to 1.
// With `wholeSteps` (counts) the step is a whole 1, 2 or 5 times a power of ten.
AxisScale niceScale(double low, double high, int maxTicks = 6, bool wholeSteps = false);

// The tick text: as many decimals as the step needs (0 for whole steps), "-0" written as "0".
std::string tickLabel(double value, double step);

}  // namespace ChartAxis

}  // namespace zentra
