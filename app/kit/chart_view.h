#pragma once

// The frame the three charts share: a fixed height, a value axis with grid lines, axis titles,
// theme-aware colours and the placeholder that stands in when the data are too few.

#include "app/kit/chart_axis.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace zentra {

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);

    void setChartHeight(int height);
    int chartHeight() const { return chartHeight_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The brand blue of data marks, slightly lighter on a dark background.
    QColor markColor() const;
    bool isDarkAppearance() const;

protected:
    // Called by subclasses' paintEvent when there is nothing to draw.
    void paintPlaceholder(QPainter& painter, const QString& message);
    // Height the widget takes: the chart height, or the placeholder's minimum of 120.
    void setShowsPlaceholder(bool placeholder);

    struct Frame {
        QRectF plot;
        AxisScale y;
    };
    // Lays out the plot area, draws the horizontal grid, the value ticks on the leading edge and
    // the axis titles. `xTickRow` reserves a row for labels under the plot.
    Frame paintValueFrame(QPainter& painter, const AxisScale& yScale, const QString& yTitle,
                          const QString& xTitle);
    void paintNumericXAxis(QPainter& painter, const QRectF& plot, const AxisScale& xScale);

    QColor textColor() const;
    QColor secondaryTextColor() const;
    QColor gridColor() const;

private:
    int chartHeight_ = 180;
    bool placeholder_ = false;
};

double mapLinear(double value, double domainLow, double domainHigh, double rangeLow, double rangeHigh);

}  // namespace zentra
