/*
 * Turns columns of numbers into the points, fitted line, bins and boxes of the charts, and into
 * sentences describing them. scatterPoints, histogramBins and boxPlotBoxes drop non-finite values;
 * leastSquaresLine does no such filtering and expects points like those from scatterPoints. Too
 * little data gives an empty result or nullopt rather than an error, which callers have to check
 * for.
 */
#include "app/kit/chart_model.h"

#include "core/describe/descriptive_statistics.h"

#include <algorithm>
#include <cmath>

namespace zentra::ChartModel {

std::vector<ChartPoint> scatterPoints(std::span<const double> x, std::span<const double> y) {
    std::vector<ChartPoint> points;
    const std::size_t n = std::min(x.size(), y.size());
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isfinite(x[i]) && std::isfinite(y[i])) points.push_back({x[i], y[i]});
    }
    return points;
}

// Works in two passes: the first finds the means, the second sums products of deviations from
// them, which loses less precision than raw squares when values are large and close together.
std::optional<LineFit> leastSquaresLine(std::span<const ChartPoint> points) {
    const std::size_t n = points.size();
    if (n < 3) return std::nullopt;
    double mx = 0.0;
    double my = 0.0;
    for (const ChartPoint& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    for (const ChartPoint& p : points) {
        const double dx = p.x - mx;
        const double dy = p.y - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // Written as negated comparisons so that a NaN sum is rejected along with a zero one.
    if (!(sxx > 0.0) || !(syy > 0.0)) return std::nullopt;
    const double slope = sxy / sxx;
    if (!std::isfinite(slope)) return std::nullopt;
    return LineFit{slope, my - slope * mx};
}

std::vector<HistogramBin> histogramBins(std::span<const double> values, std::optional<int> binCount) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (double v : values) {
        if (std::isfinite(v)) kept.push_back(v);
    }
    if (kept.empty()) return {};
    const auto [minIt, maxIt] = std::minmax_element(kept.begin(), kept.end());
    const double lo = *minIt;
    const double hi = *maxIt;
    if (!(hi > lo)) return {};
    const long long k = binCount ? static_cast<long long>(*binCount)
                                 : std::max(1LL, std::llround(std::sqrt(static_cast<double>(kept.size()))));
    if (k < 1) return {};
    const double width = (hi - lo) / static_cast<double>(k);
    // The range of very large values can overflow to infinity, and a tiny range can underflow to a
    // zero width; neither can be divided into bins.
    if (!(width > 0.0) || !std::isfinite(width)) return {};
    std::vector<long long> counts(static_cast<std::size_t>(k), 0);
    for (double v : kept) {
        // With values from 0 to 10 and four bins the width is 2.5: the value 2.5 goes to index 1,
        // while the maximum, 10, gives 4 and is clamped to 3 below.
        const double position = std::trunc((v - lo) / width);
        // The cap is applied while the position is still a double, because casting one too large
        // for long long is undefined.
        const long long index = std::clamp(static_cast<long long>(std::min(position, static_cast<double>(k))), 0LL, k - 1);
        ++counts[static_cast<std::size_t>(index)];
    }
    std::vector<HistogramBin> bins;
    bins.reserve(counts.size());
    for (long long i = 0; i < k; ++i) {
        bins.push_back({lo + width * static_cast<double>(i), lo + width * static_cast<double>(i + 1),
                        counts[static_cast<std::size_t>(i)]});
    }
    return bins;
}

std::vector<BoxPlotBox> boxPlotBoxes(std::span<const BoxPlotGroup> groups) {
    std::vector<BoxPlotBox> boxes;
    for (const BoxPlotGroup& group : groups) {
        std::vector<double> sorted;
        sorted.reserve(group.values.size());
        for (double v : group.values) {
            if (std::isfinite(v)) sorted.push_back(v);
        }
        // A group skipped here leaves no gap, so there can be fewer boxes than groups; match them
        // by name, not by index.
        if (sorted.size() < 2) continue;
        std::sort(sorted.begin(), sorted.end());
        const auto median = DescriptiveStatistics::median(sorted);
        const auto quartiles = DescriptiveStatistics::quartiles(sorted);
        if (!median || !quartiles) continue;
        const double iqr = quartiles->q3 - quartiles->q1;
        // With quartiles 10 and 20 the fences are -5 and 35; the whiskers then end at the lowest
        // and highest data values inside them, not at the fences themselves.
        const double lowFence = quartiles->q1 - 1.5 * iqr;
        const double highFence = quartiles->q3 + 1.5 * iqr;
        const auto low = std::find_if(sorted.begin(), sorted.end(), [&](double v) { return v >= lowFence; });
        const auto high = std::find_if(sorted.rbegin(), sorted.rend(), [&](double v) { return v <= highFence; });
        BoxPlotBox box{group.name, quartiles->q1, *median, quartiles->q3,
                       low != sorted.end() ? *low : sorted.front(), high != sorted.rend() ? *high : sorted.back(), {}};
        for (double v : sorted) {
            // Sorting puts equal values side by side, so comparing with the last stored outlier is
            // enough to keep each one once.
            if ((v < lowFence || v > highFence) && (box.outliers.empty() || box.outliers.back() != v))
                box.outliers.push_back(v);
        }
        boxes.push_back(std::move(box));
    }
    return boxes;
}

std::string scatterDescription(const std::string& xLabel, const std::string& yLabel, bool hasFit,
                               std::size_t pointCount) {
    std::string text = "Scatter plot of " + yLabel + " by " + xLabel;
    if (hasFit) text += " with a fitted regression line";
    return text + ", " + std::to_string(pointCount) + " points.";
}

std::string histogramDescription(std::span<const HistogramBin> bins) {
    long long total = 0;
    for (const HistogramBin& bin : bins) total += bin.count;
    return "Histogram of " + std::to_string(total) + " values across " + std::to_string(bins.size()) + " bins.";
}

std::string boxPlotDescription(std::size_t boxCount) {
    return "Box plot of " + std::to_string(boxCount) + (boxCount == 1 ? " group" : " groups") +
           " showing median, quartiles, and range.";
}

}  // namespace zentra::ChartModel
