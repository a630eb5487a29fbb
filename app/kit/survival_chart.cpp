/*
 * Paints a Kaplan-Meier result as step curves with shaded bands, censoring ticks and a legend.
 * setResult stores the result and sets the accessible name and the placeholder flag; paintEvent
 * works the scales, steps and marks out again from the stored result on each paint, so no derived
 * state can go stale. The curve's numbers come from SurvivalCurveModel, the colours from
 * strataColor, which curve and legend share so that they match.
 */
#include "app/kit/survival_chart.h"

#include "app/kit/palette.h"
#include "app/kit/survival_curve_model.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zentra {

SurvivalChart::SurvivalChart(QWidget* parent) : ChartView(parent) {
    setChartHeight(260);
    // An empty result puts the accessible name and the placeholder flag in their no-data state
    // from the start.
    setResult({});
}

void SurvivalChart::setResult(KaplanMeierResult result) {
    result_ = std::move(result);
    const bool empty = result_.strata.empty();
    setAccessibleName(empty ? QString()
                            : QStringLiteral("Kaplan–Meier survival curves of %1 strata with 95% confidence bands")
                                  .arg(result_.strata.size()));
    setShowsPlaceholder(empty);
}

QColor SurvivalChart::strataColor(std::size_t index) const {
    static const QColor others[] = {QColor(0xF2, 0x8C, 0x28), QColor(0x34, 0xA8, 0x53), QColor(0x9B, 0x59, 0xB6),
                                    QColor(0xD9, 0x4F, 0x4F), QColor(0x1A, 0xA6, 0xB7)};
    if (index == 0) return markColor();
    // Later strata cycle through the five colours: index 1 takes the first, index 5 the last, and
    // index 6 the first again.
    return others[(index - 1) % std::size(others)];
}

void SurvivalChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (result_.strata.empty()) {
        paintPlaceholder(painter, QStringLiteral("No survival curve to draw."));
        return;
    }
    const AxisScale yScale = ChartAxis::niceScale(0.0, 1.0, 5);
    const Frame frame = paintValueFrame(painter, yScale, QStringLiteral("Survival S(t)"), QStringLiteral("Time"));
    // One end time serves the whole chart: a stratum whose last event is at 8 is drawn level up to
    // 12 when another one runs to 12.
    const double end = SurvivalCurveModel::lastTime(result_);
    // With no time above 0 the axis would have no width to map onto, so it spans 0 to 1 instead.
    const AxisScale xScale = ChartAxis::niceScale(0.0, end > 0 ? end : 1.0, 7);
    const QRectF& plot = frame.plot;
    auto px = [&](double t) { return mapLinear(t, xScale.lower, xScale.upper, plot.left(), plot.right()); };
    // Pixel y grows downwards, so the lower end of the scale maps to the plot's bottom.
    auto py = [&](double s) { return mapLinear(s, yScale.lower, yScale.upper, plot.bottom(), plot.top()); };

    painter.save();
    // The small margin keeps the 2-pixel line whole where it runs along the plot's edge.
    painter.setClipRect(plot.adjusted(-1, -2, 1, 1));
    for (std::size_t i = 0; i < result_.strata.size(); ++i) {
        const KaplanMeierStratum& stratum = result_.strata[i];
        const QColor color = strataColor(i);
        const auto steps = SurvivalCurveModel::steps(stratum, end);

        // Band: one rectangle per step while it has one.
        QColor band = color;
        band.setAlphaF(isDarkAppearance() ? 0.20 : 0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(band);
        for (const SurvivalStep& step : steps) {
            // NaN limits mean the step has no band, and a step without width has nothing to fill.
            if (!std::isfinite(step.lower) || !std::isfinite(step.upper) || step.to <= step.from) continue;
            painter.drawRect(QRectF(QPointF(px(step.from), py(step.upper)), QPointF(px(step.to), py(step.lower))));
        }

        QPainterPath curve;
        // steps() returns at least one step, so front() is valid here.
        curve.moveTo(px(steps.front().from), py(steps.front().survival));
        for (const SurvivalStep& step : steps) {
            // The first line is the vertical drop at the step's start, the second its level run.
            // With steps 0 to 5 at 1.0 and 5 to 8 at 0.8, the path falls from 1.0 to 0.8 at time
            // 5.
            curve.lineTo(px(step.from), py(step.survival));
            curve.lineTo(px(step.to), py(step.survival));
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(curve);

        painter.setPen(QPen(color, 1.4));
        for (const SurvivalMark& mark : SurvivalCurveModel::censorMarks(stratum)) {
            const QPointF at(px(mark.time), py(mark.survival));
            painter.drawLine(at + QPointF(0, -4), at + QPointF(0, 4));
        }
    }
    // Ends the clipping before the axis is drawn, as its labels lie outside the plot.
    painter.restore();
    paintNumericXAxis(painter, plot, xScale);

    if (result_.strata.size() > 1) {
        QFont legendFont = font();
        legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
        painter.setFont(legendFont);
        const QFontMetricsF metrics(legendFont);
        double y = plot.top() + 4;
        for (std::size_t i = 0; i < result_.strata.size(); ++i) {
            const QString name = QString::fromStdString(result_.strata[i].name);
            const double textWidth = metrics.horizontalAdvance(name);
            // The 22 pixels hold the 14-pixel line sample, a 4-pixel gap and the text box's 2
            // spare pixels, leaving 2 to the plot's right edge.
            const double x = plot.right() - textWidth - 22;
            painter.setPen(QPen(strataColor(i), 2.0));
            painter.drawLine(QPointF(x, y + metrics.height() / 2), QPointF(x + 14, y + metrics.height() / 2));
            painter.setPen(textColor());
            painter.drawText(QRectF(x + 18, y, textWidth + 2, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
            y += metrics.height() + 2;
        }
    }
}

}  // namespace zentra
