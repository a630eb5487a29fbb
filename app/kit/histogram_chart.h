#pragma once

#include "app/kit/chart_model.h"
#include "app/kit/chart_view.h"

#include <optional>
#include <vector>

namespace zentra {

// Distribution of one variable as equal-width bars; "Value" across, "Count" up.
class HistogramChart : public ChartView {
    Q_OBJECT
public:
    explicit HistogramChart(QWidget* parent = nullptr);

    void setValues(std::vector<double> values, std::optional<int> binCount = std::nullopt);
    const std::vector<HistogramBin>& bins() const { return bins_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<HistogramBin> bins_;
};

}  // namespace zentra
