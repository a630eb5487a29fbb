#pragma once

#include "app/kit/chart_model.h"
#include "app/kit/chart_view.h"

#include <vector>

namespace zentra {

// One box per group in the given order: whiskers, the interquartile box and the median bar.
// Groups sharing a name share one position on the horizontal axis.
class BoxPlotChart : public ChartView {
    Q_OBJECT
public:
    explicit BoxPlotChart(QWidget* parent = nullptr);

    void setGroups(std::vector<BoxPlotGroup> groups);
    const std::vector<BoxPlotBox>& boxes() const { return boxes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<BoxPlotBox> boxes_;
};

}  // namespace zentra
