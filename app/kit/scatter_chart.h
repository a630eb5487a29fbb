#pragma once

#include "app/kit/chart_model.h"
#include "app/kit/chart_view.h"

#include <optional>
#include <vector>

namespace zentra {

// Pairs of two numeric variables as points, with the least-squares line over the x range.
class ScatterChart : public ChartView {
    Q_OBJECT
public:
    explicit ScatterChart(QWidget* parent = nullptr);

    void setData(std::vector<double> x, std::vector<double> y, QString xLabel, QString yLabel, bool showFit);
    const std::vector<ChartPoint>& points() const { return points_; }
    const std::optional<LineFit>& fit() const { return fit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ChartPoint> points_;
    std::optional<LineFit> fit_;
    QString xLabel_;
    QString yLabel_;
};

}  // namespace zentra
