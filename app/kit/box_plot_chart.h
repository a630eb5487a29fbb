#pragma once

#include "app/kit/chart_model.h"
#include "app/kit/chart_view.h"

#include <vector>

namespace zentra {

// One box per group in the given order: whiskers, the interquartile box, the median bar and the
// values beyond the whiskers as open points; the value axis spans all of them.
// Groups sharing a name share one position on the horizontal axis.
class BoxPlotChart : public ChartView {
    Q_OBJECT
public:
    explicit BoxPlotChart(QWidget* parent = nullptr);

    void setGroups(std::vector<BoxPlotGroup> groups);
    const std::vector<BoxPlotBox>& boxes() const { return boxes_; }
    // The value axis: every whisker and every value beyond one.
    AxisScale valueScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<BoxPlotBox> boxes_;
};

}  // namespace zentra
