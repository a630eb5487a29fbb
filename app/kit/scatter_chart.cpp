/*
 * Draws paired values as dots with an optional fitted line. setData() prepares the points and the
 * fit once and keeps them; paintEvent() works from those, choosing the scales first because the
 * frame, the dots, the line and the x axis all depend on them. Both use the same threshold of
 * three points, below which a placeholder is shown.
 */
#include "app/kit/scatter_chart.h"

#include <QPainter>

#include <algorithm>

namespace zentra {

ScatterChart::ScatterChart(QWidget* parent) : ChartView(parent) {
    setChartHeight(240);
    setData({}, {}, {}, {}, false);
}

void ScatterChart::setData(std::vector<double> x, std::vector<double> y, QString xLabel, QString yLabel, bool showFit) {
    points_ = ChartModel::scatterPoints(x, y);
    fit_ = showFit ? ChartModel::leastSquaresLine(points_) : std::nullopt;
    xLabel_ = std::move(xLabel);
    yLabel_ = std::move(yLabel);
    const bool enough = points_.size() >= 3;
    // The name is cleared below three points, so a screen reader is not told of a chart that is
    // not drawn.
    setAccessibleName(enough ? QString::fromStdString(ChartModel::scatterDescription(
                                   xLabel_.toStdString(), yLabel_.toStdString(), fit_.has_value(), points_.size()))
                             : QString());
    setShowsPlaceholder(!enough);
}

void ScatterChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (points_.size() < 3) {
        paintPlaceholder(painter, QString::fromUtf8(ChartModel::scatterPlaceholder));
        return;
    }
    const auto [xMin, xMax] = std::minmax_element(points_.begin(), points_.end(),
                                                  [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    const auto [yMin, yMax] = std::minmax_element(points_.begin(), points_.end(),
                                                  [](const ChartPoint& a, const ChartPoint& b) { return a.y < b.y; });
    double yLow = yMin->y;
    double yHigh = yMax->y;
    if (fit_) {
        for (double x : {xMin->x, xMax->x}) {
            yLow = std::min(yLow, fit_->intercept + fit_->slope * x);
            yHigh = std::max(yHigh, fit_->intercept + fit_->slope * x);
        }
    }
    const AxisScale yScale = ChartAxis::niceScale(yLow, yHigh, 5);
    const AxisScale xScale = ChartAxis::niceScale(xMin->x, xMax->x, 7);
    const Frame frame = paintValueFrame(painter, yScale, yLabel_, xLabel_);
    // The lower y bound maps to the bottom of the plot because widget coordinates grow downwards.
    auto toPoint = [&](double x, double y) {
        return QPointF(mapLinear(x, xScale.lower, xScale.upper, frame.plot.left(), frame.plot.right()),
                       mapLinear(y, yScale.lower, yScale.upper, frame.plot.bottom(), frame.plot.top()));
    };
    QColor dot = markColor();
    dot.setAlphaF(0.8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    for (const ChartPoint& p : points_) painter.drawEllipse(toPoint(p.x, p.y), 3.6, 3.6);
    if (fit_) {
        painter.setPen(QPen(markColor(), 2.0));
        // The line stops at the smallest and largest x of the data, not at the rounded ends of the
        // axis.
        painter.drawLine(toPoint(xMin->x, fit_->intercept + fit_->slope * xMin->x),
                         toPoint(xMax->x, fit_->intercept + fit_->slope * xMax->x));
    }
    paintNumericXAxis(painter, frame.plot, xScale);
}

}  // namespace zentra
