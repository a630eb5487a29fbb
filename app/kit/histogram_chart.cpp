/*
 * Draws a histogram from bins computed once, when the values are set, and reused at each paint.
 * Setting values also refreshes the accessible description and the placeholder state, so both
 * agree with the stored bins. Painting either shows the placeholder or lays out the count axis
 * first, since the plot rectangle it returns positions the bars and the value axis.
 */
#include "app/kit/histogram_chart.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zentra {

// Setting an empty list puts a new chart into the placeholder state through the same path as later
// data.
HistogramChart::HistogramChart(QWidget* parent) : ChartView(parent) { setValues({}); }

void HistogramChart::setValues(std::vector<double> values, std::optional<int> binCount) {
    bins_ = ChartModel::histogramBins(values, binCount);
    setAccessibleName(bins_.empty() ? QString() : QString::fromStdString(ChartModel::histogramDescription(bins_)));
    setShowsPlaceholder(bins_.empty());
}

void HistogramChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (bins_.empty()) {
        paintPlaceholder(painter, QString::fromUtf8(ChartModel::histogramPlaceholder));
        return;
    }
    // Starting at 1 keeps the count axis from collapsing to a zero range if the bins all hold
    // nothing.
    long long maxCount = 1;
    for (const HistogramBin& bin : bins_) maxCount = std::max(maxCount, bin.count);
    const AxisScale yScale = ChartAxis::niceScale(0.0, static_cast<double>(maxCount), 5, true);
    const Frame frame = paintValueFrame(painter, yScale, QStringLiteral("Count"), QStringLiteral("Value"));
    // Its limits are replaced further down by the bins' own range.
    const AxisScale xScale = ChartAxis::niceScale(bins_.front().lower, bins_.back().upper, 7);
    // Bars span the bins' own range; the axis ticks are read against that same range.
    const double lo = bins_.front().lower;
    const double hi = bins_.back().upper;
    const QColor blue = markColor();
    for (const HistogramBin& bin : bins_) {
        if (bin.count == 0) continue;
        const double x0 = mapLinear(bin.lower, lo, hi, frame.plot.left(), frame.plot.right());
        const double x1 = mapLinear(bin.upper, lo, hi, frame.plot.left(), frame.plot.right());
        // Pixel rows grow downwards, so the plot's bottom is paired with the low end of the scale
        // and its top with the high end.
        const double top = mapLinear(static_cast<double>(bin.count), yScale.lower, yScale.upper, frame.plot.bottom(),
                                     frame.plot.top());
        // One pixel is taken off each side, leaving a two-pixel gap between neighbouring bars.
        const QRectF bar(QPointF(x0 + 1.0, top), QPointF(x1 - 1.0, frame.plot.bottom()));
        // The gradient spans this bar alone, so a short bar also runs from full colour at its top
        // to 55% at the baseline.
        QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
        gradient.setColorAt(0.0, blue);
        QColor faded = blue;
        faded.setAlphaF(0.55);
        gradient.setColorAt(1.0, faded);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(bar, 2.0, 2.0);
    }
    // Ticks outside the bins would fall beyond the plot: with bins from 0.3 to 9.7, ticks at 0 and
    // 10 go. The tolerance of a billionth of the range keeps a tick that misses an end only by
    // floating-point error.
    AxisScale visible = xScale;
    visible.ticks.erase(std::remove_if(visible.ticks.begin(), visible.ticks.end(),
                                       [&](double t) { return t < lo - 1e-9 * std::abs(hi - lo) || t > hi + 1e-9 * std::abs(hi - lo); }),
                        visible.ticks.end());
    visible.lower = lo;
    visible.upper = hi;
    paintNumericXAxis(painter, frame.plot, visible);
}

}  // namespace zentra
