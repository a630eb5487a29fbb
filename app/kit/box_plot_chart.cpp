/*
 * Draws grouped data as box plots on a shared value axis. setGroups() reduces the groups to boxes
 * once, and both the axis range and the painting work from those stored boxes. With no boxes the
 * chart paints a placeholder instead.
 */
#include "app/kit/box_plot_chart.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace zentra {

namespace {
constexpr double boxWidth = 34.0;
constexpr double outlierRadius = 3.0;
}

BoxPlotChart::BoxPlotChart(QWidget* parent) : ChartView(parent) {
    setChartHeight(220);
    // Going through setGroups() puts a new chart in the same empty state as one whose groups were
    // later removed, placeholder included.
    setGroups({});
}

void BoxPlotChart::setGroups(std::vector<BoxPlotGroup> groups) {
    boxes_ = ChartModel::boxPlotBoxes(groups);
    setAccessibleName(boxes_.empty() ? QString() : QString::fromStdString(ChartModel::boxPlotDescription(boxes_.size())));
    setShowsPlaceholder(boxes_.empty());
}

AxisScale BoxPlotChart::valueScale() const {
    // Front() below needs at least one box, so an empty chart gets a nominal axis from 0 to 1.
    if (boxes_.empty()) return ChartAxis::niceScale(0, 1, 5);
    double lo = boxes_.front().whiskerLow;
    double hi = boxes_.front().whiskerHigh;
    for (const BoxPlotBox& box : boxes_) {
        lo = std::min(lo, box.whiskerLow);
        hi = std::max(hi, box.whiskerHigh);
        // Values beyond the whiskers are data too: the axis reaches them.
        if (!box.outliers.empty()) {
            // Taking front and back as the extremes relies on the outliers being in ascending
            // order.
            lo = std::min(lo, box.outliers.front());
            hi = std::max(hi, box.outliers.back());
        }
    }
    return ChartAxis::niceScale(lo, hi, 5);
}

void BoxPlotChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (boxes_.empty()) {
        paintPlaceholder(painter, QString::fromUtf8(ChartModel::boxPlotPlaceholder));
        return;
    }
    std::vector<std::string> categories;
    for (const BoxPlotBox& box : boxes_) {
        // Categories keep the order in which names first appear: boxes named A, B, A give two
        // positions, and the third box is drawn over the first.
        if (std::find(categories.begin(), categories.end(), box.name) == categories.end()) categories.push_back(box.name);
    }
    const AxisScale yScale = valueScale();
    const Frame frame = paintValueFrame(painter, yScale, QStringLiteral("Value"), QString());
    // The early return above guarantees at least one category, so this never divides by zero. A
    // plot 300 wide with three categories has slots of 100 and centres at 50, 150 and 250 from its
    // left edge.
    const double slot = frame.plot.width() / static_cast<double>(categories.size());
    const QColor blue = markColor();
    QColor fill = blue;
    fill.setAlphaF(0.35);
    // The lower end of the scale maps to the plot's bottom, because widget y coordinates grow
    // downwards.
    auto yOf = [&](double v) { return mapLinear(v, yScale.lower, yScale.upper, frame.plot.bottom(), frame.plot.top()); };

    for (const BoxPlotBox& box : boxes_) {
        const auto index = std::find(categories.begin(), categories.end(), box.name) - categories.begin();
        const double cx = frame.plot.left() + slot * (static_cast<double>(index) + 0.5);
        painter.setPen(QPen(secondaryTextColor(), 1.5));
        painter.drawLine(QPointF(cx, yOf(box.whiskerLow)), QPointF(cx, yOf(box.whiskerHigh)));
        painter.drawLine(QPointF(cx - 8, yOf(box.whiskerLow)), QPointF(cx + 8, yOf(box.whiskerLow)));
        painter.drawLine(QPointF(cx - 8, yOf(box.whiskerHigh)), QPointF(cx + 8, yOf(box.whiskerHigh)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // Q3 is the upper value and so gives the top edge of the rectangle. The translucent fill
        // lets the whisker line drawn before it show through.
        painter.drawRect(QRectF(QPointF(cx - boxWidth / 2, yOf(box.q3)), QPointF(cx + boxWidth / 2, yOf(box.q1))));
        painter.setBrush(blue);
        painter.drawRect(QRectF(cx - boxWidth / 2, yOf(box.median) - 1.0, boxWidth, 2.0));
        // Each value beyond the whiskers as an open point on the box's centre line.
        painter.setPen(QPen(blue, 1.2));
        painter.setBrush(Qt::NoBrush);
        for (double v : box.outliers) painter.drawEllipse(QPointF(cx, yOf(v)), outlierRadius, outlierRadius);
    }

    QFont tickFont = font();
    tickFont.setPointSizeF(tickFont.pointSizeF() * 0.85);
    painter.setFont(tickFont);
    const QFontMetricsF metrics(tickFont);
    painter.setPen(QPen(secondaryTextColor(), 1.0));
    painter.drawLine(frame.plot.bottomLeft(), frame.plot.bottomRight());
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const double cx = frame.plot.left() + slot * (static_cast<double>(i) + 0.5);
        // Names are cut to 6 pixels less than the slot, which keeps neighbouring labels apart.
        const QString label = metrics.elidedText(QString::fromStdString(categories[i]), Qt::ElideRight, slot - 6.0);
        painter.drawText(QRectF(cx - slot / 2.0, frame.plot.bottom() + 5.0, slot, metrics.height()), Qt::AlignCenter,
                         label);
    }
}

}  // namespace zentra
