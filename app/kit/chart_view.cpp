/*
 * Provides the base widget for charts: it fixes the height, derives colours from the palette, and
 * paints the axes or a placeholder. A subclass calls paintValueFrame first to learn the plot
 * rectangle, then hands that rectangle to paintNumericXAxis and maps its own data into it with
 * mapLinear. The rectangle depends on the width of the value labels, so it has to come from the
 * frame of the same paint.
 */
#include "app/kit/chart_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

namespace zentra {

namespace {
constexpr int placeholderMinimumHeight = 120;
constexpr double tickFontScale = 0.85;
}  // namespace

// Either range may run backwards, which is how values grow upwards on screen: 25 in 0 to 100,
// mapped from bottom 200 to top 0, gives 150. Values outside the domain are not clamped and land
// outside the range.
double mapLinear(double value, double domainLow, double domainHigh, double rangeLow, double rangeHigh) {
    // An empty domain would divide by zero, so its value goes to the middle of the range.
    if (domainHigh == domainLow) return (rangeLow + rangeHigh) / 2.0;
    return rangeLow + (value - domainLow) / (domainHigh - domainLow) * (rangeHigh - rangeLow);
}

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(chartHeight_);
}

void ChartView::setChartHeight(int height) {
    chartHeight_ = std::max(40, height);
    // Reapplies the current mode: while the placeholder shows, the widget keeps the placeholder's
    // height, and the new chart height takes effect once it is dropped.
    setShowsPlaceholder(placeholder_);
}

void ChartView::setShowsPlaceholder(bool placeholder) {
    placeholder_ = placeholder;
    setFixedHeight(placeholder_ ? placeholderMinimumHeight : chartHeight_);
    updateGeometry();
    update();
}

QSize ChartView::sizeHint() const { return {480, height()}; }
QSize ChartView::minimumSizeHint() const { return {200, height()}; }

bool ChartView::isDarkAppearance() const { return palette().color(QPalette::Window).lightnessF() < 0.5; }

QColor ChartView::markColor() const {
    return isDarkAppearance() ? QColor(0x4C, 0x8D, 0xF6) : QColor(0x1F, 0x5F, 0xD6);
}

QColor ChartView::textColor() const { return palette().color(QPalette::WindowText); }

QColor ChartView::secondaryTextColor() const {
    QColor c = palette().color(QPalette::WindowText);
    c.setAlphaF(0.62);
    return c;
}

QColor ChartView::gridColor() const {
    return isDarkAppearance() ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 22);
}

void ChartView::paintPlaceholder(QPainter& painter, const QString& message) {
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(area, 8, 8);
    QColor fill = isDarkAppearance() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10);
    painter.fillPath(rounded, fill);

    QFont font = painter.font();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(message);
    const double glyph = 16.0;
    const double spacing = 8.0;
    // Glyph, gap and text are centred as one group, so the message is measured first: one of 100
    // px makes a group of 124 px that starts 62 px left of the centre.
    const double total = glyph + spacing + textWidth;
    const double left = area.center().x() - total / 2.0;
    const double mid = area.center().y();

    // A small bar-chart glyph with a base line.
    QColor tertiary = textColor();
    tertiary.setAlphaF(0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tertiary);
    const double base = mid + glyph / 2.0;
    painter.drawRect(QRectF(left + 1, base - 7, 3.5, 7));
    painter.drawRect(QRectF(left + 6, base - 13, 3.5, 13));
    painter.drawRect(QRectF(left + 11, base - 10, 3.5, 10));
    painter.setPen(QPen(tertiary, 1.2));
    painter.drawLine(QPointF(left, base + 1.5), QPointF(left + glyph, base + 1.5));

    painter.setPen(secondaryTextColor());
    painter.drawText(QRectF(left + glyph + spacing, area.top(), textWidth + 2, area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, message);
}

ChartView::Frame ChartView::paintValueFrame(QPainter& painter, const AxisScale& yScale, const QString& yTitle,
                                            const QString& xTitle) {
    QFont tickFont = font();
    tickFont.setPointSizeF(tickFont.pointSizeF() * tickFontScale);
    const QFontMetricsF tickMetrics(tickFont);
    // The widest label sets the left margin, so labels are measured with the same font and step
    // they are drawn with below.
    double labelWidth = 0.0;
    for (double tick : yScale.ticks) {
        labelWidth = std::max(labelWidth,
                              tickMetrics.horizontalAdvance(QString::fromStdString(ChartAxis::tickLabel(tick, yScale.step))));
    }
    const double titleBand = yTitle.isEmpty() ? 0.0 : tickMetrics.height() + 4.0;
    const double left = titleBand + labelWidth + 8.0;
    const double bottomBand = tickMetrics.height() + 6.0 + (xTitle.isEmpty() ? 0.0 : tickMetrics.height() + 4.0);
    Frame frame;
    frame.y = yScale;
    // Half a label height stays free above the plot because the top label is centred on its grid
    // line. With a height of 180, 12 px text and an x title, the plot runs from 8 to 146, the x
    // labels from 151 to 163 and the title from 167 to 179.
    frame.plot = QRectF(left, tickMetrics.height() / 2.0 + 2.0, width() - left - 10.0,
                        height() - bottomBand - tickMetrics.height() / 2.0 - 2.0);

    painter.setFont(tickFont);
    for (double tick : yScale.ticks) {
        // The bottom is passed as the low end because screen y grows downwards.
        const double y = mapLinear(tick, yScale.lower, yScale.upper, frame.plot.bottom(), frame.plot.top());
        painter.setPen(QPen(gridColor(), 1.0));
        painter.drawLine(QPointF(frame.plot.left(), y), QPointF(frame.plot.right(), y));
        painter.setPen(secondaryTextColor());
        painter.drawText(QRectF(titleBand, y - tickMetrics.height() / 2.0, labelWidth + 2.0, tickMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(ChartAxis::tickLabel(tick, yScale.step)));
    }
    painter.setPen(secondaryTextColor());
    if (!yTitle.isEmpty()) {
        painter.save();
        // After the turn the x direction points up the screen, so the title's rectangle takes the
        // plot's height as its width and is centred on the new origin. Without save and restore
        // the x title would be turned as well.
        painter.translate(tickMetrics.ascent() * 0.9, frame.plot.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-frame.plot.height() / 2.0, -tickMetrics.ascent(), frame.plot.height(),
                                tickMetrics.height()),
                         Qt::AlignCenter, yTitle);
        painter.restore();
    }
    if (!xTitle.isEmpty()) {
        painter.drawText(QRectF(frame.plot.left(), height() - tickMetrics.height() - 1.0, frame.plot.width(),
                                tickMetrics.height()),
                         Qt::AlignCenter, xTitle);
    }
    return frame;
}

void ChartView::paintNumericXAxis(QPainter& painter, const QRectF& plot, const AxisScale& xScale) {
    QFont tickFont = font();
    tickFont.setPointSizeF(tickFont.pointSizeF() * tickFontScale);
    painter.setFont(tickFont);
    const QFontMetricsF metrics(tickFont);
    painter.setPen(QPen(secondaryTextColor(), 1.0));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    // Starts far left of the plot so that the first label passes the gap test.
    double lastRight = -1e9;
    for (double tick : xScale.ticks) {
        const double x = mapLinear(tick, xScale.lower, xScale.upper, plot.left(), plot.right());
        const QString label = QString::fromStdString(ChartAxis::tickLabel(tick, xScale.step));
        const double w = metrics.horizontalAdvance(label);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4.0));
        // With labels 30 px wide on ticks 20 px apart, the one at 50 ends at 65, the one at 70
        // would start at 55 and is skipped, and the one at 90 starts at 75 and fits. A skipped
        // label still has its tick mark, drawn above.
        if (x - w / 2.0 < lastRight + 6.0) continue;  // never let tick labels overlap
        painter.drawText(QRectF(x - w / 2.0 - 1.0, plot.bottom() + 5.0, w + 2.0, metrics.height()), Qt::AlignCenter,
                         label);
        lastRight = x + w / 2.0;
    }
}

}  // namespace zentra
