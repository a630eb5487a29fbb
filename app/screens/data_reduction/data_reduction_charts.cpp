/*
 * Paints a line of eigenvalues and a cluster tree, each from the data its setter last stored. A
 * paint with no data shows a placeholder text and stops. Otherwise it finds the largest value,
 * builds the vertical scale from it, and has the chart frame painted. The frame's plot rectangle
 * then turns data positions into pixels, so the frame has to come before any mark.
 */
#include "app/screens/data_reduction/data_reduction_charts.h"

#include "app/kit/chart_axis.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zentra {

ScreeChart::ScreeChart(QWidget* parent) : ChartView(parent) {
    setObjectName(QStringLiteral("screeChart"));
    setChartHeight(200);
    setAccessibleName(QStringLiteral("Scree plot of the component eigenvalues"));
}

void ScreeChart::setEigenvalues(std::vector<double> eigenvalues) {
    eigenvalues_ = std::move(eigenvalues);
    setShowsPlaceholder(eigenvalues_.empty());
}

void ScreeChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (eigenvalues_.empty()) {
        paintPlaceholder(painter, QStringLiteral("No components to plot."));
        return;
    }
    // Starting from 1 keeps the dashed line at 1 inside the plot even when the eigenvalues are all
    // smaller, such as 0.6 and 0.4. Values that are not finite are left out so they cannot spoil
    // the scale.
    double top = 1.0;
    for (const double value : eigenvalues_) {
        if (std::isfinite(value)) top = std::max(top, value);
    }
    const AxisScale yScale = ChartAxis::niceScale(0.0, top, 5);
    const Frame frame = paintValueFrame(painter, yScale, QStringLiteral("Eigenvalue"), QStringLiteral("Component"));
    const double count = static_cast<double>(eigenvalues_.size());
    // With a single component the range would run from 1 to 1, so it is widened to 2. Only the
    // ticks of this scale matter, as its limits are replaced below.
    const AxisScale xScale = ChartAxis::niceScale(1.0, std::max(2.0, count), 10, true);
    // The components sit on whole positions 1..p, padded half a step at either end.
    auto xOf = [&](double position) { return mapLinear(position, 0.5, count + 0.5, frame.plot.left(), frame.plot.right()); };
    // The bottom edge comes first because pixel y grows downwards while values grow upwards.
    auto yOf = [&](double value) { return mapLinear(value, yScale.lower, yScale.upper, frame.plot.bottom(), frame.plot.top()); };
    AxisScale positions = xScale;
    // The limits must equal those in xOf, or ticks and points drift apart. Four components span
    // 0.5 to 4.5, so on a plot 400 pixels wide they sit at 50, 150, 250 and 350.
    positions.lower = 0.5;
    positions.upper = count + 0.5;
    // Drops ticks that name no component, such as a 2 when there is just one.
    std::erase_if(positions.ticks, [&](double tick) { return tick < 1.0 || tick > count; });
    paintNumericXAxis(painter, frame.plot, positions);

    // The Kaiser criterion: components above this line have eigenvalues over 1.
    QPen kaiser(secondaryTextColor(), 1.0, Qt::DashLine);
    painter.setPen(kaiser);
    painter.drawLine(QPointF(frame.plot.left(), yOf(1.0)), QPointF(frame.plot.right(), yOf(1.0)));

    QPainterPath line;
    for (std::size_t i = 0; i < eigenvalues_.size(); ++i) {
        // Slightly negative eigenvalues are drawn at 0. With 0.0 as the first argument a NaN also
        // becomes 0, because the comparison inside std::max fails.
        const QPointF point(xOf(static_cast<double>(i + 1)), yOf(std::max(0.0, eigenvalues_[i])));
        if (i == 0) line.moveTo(point);
        else line.lineTo(point);
    }
    painter.setPen(QPen(markColor(), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < eigenvalues_.size(); ++i) {
        const QPointF point(xOf(static_cast<double>(i + 1)), yOf(std::max(0.0, eigenvalues_[i])));
        // Points above 1 are filled and the rest are hollow, including one at exactly 1. The
        // hollow ones are filled with the background colour to cover the line, so they have to be
        // painted after it.
        painter.setBrush(eigenvalues_[i] > 1.0 ? markColor() : palette().color(QPalette::Base));
        painter.setPen(QPen(markColor(), 1.5));
        painter.drawEllipse(point, 3.5, 3.5);
    }
}

DendrogramChart::DendrogramChart(QWidget* parent) : ChartView(parent) {
    setObjectName(QStringLiteral("dendrogramChart"));
    setChartHeight(220);
    setAccessibleName(QStringLiteral("Dendrogram of the top of the cluster tree"));
}

void DendrogramChart::setTree(DrDendrogram tree) {
    tree_ = std::move(tree);
    // Leaves decide whether there is a tree, not joins: a single leaf has no join but is still
    // drawn.
    setShowsPlaceholder(tree_.leaves.empty());
}

void DendrogramChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (tree_.leaves.empty()) {
        paintPlaceholder(painter, QStringLiteral("No tree to draw."));
        return;
    }
    double top = 0.0;
    for (const DrDendrogram::Join& join : tree_.joins) top = std::max(top, join.height);
    // With no joins, or all of them at height 0, the scale runs to 1 instead of having no extent.
    const AxisScale yScale = ChartAxis::niceScale(0.0, top > 0 ? top : 1.0, 5);
    // Fewer leaves than cases means some leaf holds several cases, as with 30 leaves for 200
    // cases, and the axis title says so.
    const QString xTitle = tree_.leaves.size() < static_cast<std::size_t>(tree_.caseCount)
                               ? QStringLiteral("Branches (cases in each)")
                               : QStringLiteral("Cases");
    const Frame frame = paintValueFrame(painter, yScale, QStringLiteral("Height"), xTitle);
    const double count = static_cast<double>(tree_.leaves.size());
    // Leaf i sits at position i, with half a slot free at either end, and the joins' xA and xB are
    // read on the same scale.
    auto xOf = [&](double position) { return mapLinear(position, -0.5, count - 0.5, frame.plot.left(), frame.plot.right()); };
    auto yOf = [&](double value) { return mapLinear(value, yScale.lower, yScale.upper, frame.plot.bottom(), frame.plot.top()); };

    painter.setPen(QPen(markColor(), 1.6));
    for (const DrDendrogram::Join& join : tree_.joins) {
        const double xa = xOf(join.xA);
        const double xb = xOf(join.xB);
        const double y = yOf(join.height);
        // Each join is a bracket: two legs rise from the heights of its branches to its own
        // height, and a bar links them. Branches at 1 and 0 joined at 3 give legs from 1 to 3 and
        // from 0 to 3.
        painter.drawLine(QPointF(xa, yOf(join.heightA)), QPointF(xa, y));
        painter.drawLine(QPointF(xb, yOf(join.heightB)), QPointF(xb, y));
        painter.drawLine(QPointF(xa, y), QPointF(xb, y));
    }
    // A leaf that stands for several cases drops to the axis from where it was formed.
    for (std::size_t i = 0; i < tree_.leaves.size(); ++i) {
        const DrDendrogram::Leaf& leaf = tree_.leaves[i];
        if (leaf.height > 0) {
            const double x = xOf(static_cast<double>(i));
            painter.drawLine(QPointF(x, yOf(leaf.height)), QPointF(x, frame.plot.bottom()));
        }
    }
    if (tree_.cutHeight) {
        QPen cut(QColor(0xE0, 0x7B, 0x00), 1.2, Qt::DashLine);
        painter.setPen(cut);
        const double y = yOf(*tree_.cutHeight);
        painter.drawLine(QPointF(frame.plot.left(), y), QPointF(frame.plot.right(), y));
    }

    // Leaf sizes under the axis where they fit; a single case needs no label.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    const QFontMetricsF metrics(small);
    painter.setPen(secondaryTextColor());
    // Draws the baseline again, over the ends of the tree lines that reach it.
    painter.drawLine(frame.plot.bottomLeft(), frame.plot.bottomRight());
    const double slot = frame.plot.width() / std::max(1.0, count);
    for (std::size_t i = 0; i < tree_.leaves.size(); ++i) {
        if (tree_.leaves[i].size < 2) continue;
        const QString label = QString::number(tree_.leaves[i].size);
        // A label is skipped when it would touch its neighbour's slot. Twenty leaves on 400 pixels
        // have 20 each, so a label of 14 fits and one of 19 does not.
        if (metrics.horizontalAdvance(label) + 2 > slot) continue;
        const double x = xOf(static_cast<double>(i));
        painter.drawText(QRectF(x - slot / 2, frame.plot.bottom() + 3, slot, metrics.height()), Qt::AlignCenter, label);
    }
}

}  // namespace zentra
