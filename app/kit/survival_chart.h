#pragma once

#include "app/kit/chart_view.h"
#include "core/survival/survival_analysis.h"

#include <QColor>

namespace zentra {

// Kaplan-Meier curves: one step curve per stratum over its shaded 95% band, a tick at every
// censoring time, and a legend of the strata when there are several.
class SurvivalChart : public ChartView {
    Q_OBJECT
public:
    explicit SurvivalChart(QWidget* parent = nullptr);

    void setResult(KaplanMeierResult result);
    const KaplanMeierResult& result() const { return result_; }
    // The colour of the i-th stratum's curve.
    QColor strataColor(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KaplanMeierResult result_;
};

}  // namespace zentra
