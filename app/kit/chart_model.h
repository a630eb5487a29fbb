#pragma once

// What the three charts draw, derived from plain columns. Pure functions with no Qt, so the
// numbers behind every mark are tested without a display; the chart widgets only paint them.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct ChartPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const ChartPoint&) const = default;
};

struct LineFit {
    double slope = 0.0;
    double intercept = 0.0;
    bool operator==(const LineFit&) const = default;
};

struct HistogramBin {
    double lower = 0.0;
    double upper = 0.0;
    long long count = 0;
    bool operator==(const HistogramBin&) const = default;
};

struct BoxPlotGroup {
    std::string name;
    std::vector<double> values;
    bool operator==(const BoxPlotGroup&) const = default;
};

struct BoxPlotBox {
    std::string name;
    double q1 = 0.0;
    double median = 0.0;
    double q3 = 0.0;
    double whiskerLow = 0.0;
    double whiskerHigh = 0.0;
    // The distinct values beyond the whiskers (more than 1.5 IQR outside the box), ascending:
    // drawn as points and kept inside the axis.
    std::vector<double> outliers;
    bool operator==(const BoxPlotBox&) const = default;
};

namespace ChartModel {

inline constexpr const char* scatterPlaceholder = "Need at least three complete pairs to plot.";
inline constexpr const char* histogramPlaceholder = "Not enough spread to plot a histogram.";
inline constexpr const char* boxPlotPlaceholder = "Each group needs at least two values to plot a box.";

// Pairs by position up to the shorter list, keeping those where both numbers are finite.
std::vector<ChartPoint> scatterPoints(std::span<const double> x, std::span<const double> y);

// Least-squares line of y on x (slope r * sy / sx); nothing with fewer than three points or
// without spread in x or in y.
std::optional<LineFit> leastSquaresLine(std::span<const ChartPoint> points);

// Equal-width bins between the smallest and largest finite value. Without a bin count the
// rounded square root of the count is used. The maximum falls into the last bin. No bins when
// there is no spread or the count is not positive.
std::vector<HistogramBin> histogramBins(std::span<const double> values, std::optional<int> binCount);

// One box per group with at least two finite values: quartiles by halves, Tukey whiskers at
// the most extreme values within 1.5 IQR of the box.
std::vector<BoxPlotBox> boxPlotBoxes(std::span<const BoxPlotGroup> groups);

// One-sentence descriptions for screen readers.
std::string scatterDescription(const std::string& xLabel, const std::string& yLabel, bool hasFit,
                               std::size_t pointCount);
std::string histogramDescription(std::span<const HistogramBin> bins);
std::string boxPlotDescription(std::size_t boxCount);

}  // namespace ChartModel

}  // namespace zentra
