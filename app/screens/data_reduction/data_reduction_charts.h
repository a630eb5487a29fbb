#pragma once

// The data-reduction screen's two charts on the kit's chart frame: the scree plot of the
// components' eigenvalues with the Kaiser line at 1, and the top of a cluster tree with the
// height where it is cut into k clusters.

#include "app/kit/chart_view.h"
#include "app/state/screens/data_reduction_presenter.h"

#include <vector>

namespace zentra {

class ScreeChart final : public ChartView {
    Q_OBJECT
public:
    explicit ScreeChart(QWidget* parent = nullptr);

    void setEigenvalues(std::vector<double> eigenvalues);
    const std::vector<double>& eigenvalues() const { return eigenvalues_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> eigenvalues_;
};

class DendrogramChart final : public ChartView {
    Q_OBJECT
public:
    explicit DendrogramChart(QWidget* parent = nullptr);

    void setTree(DrDendrogram tree);
    const DrDendrogram& tree() const { return tree_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DrDendrogram tree_;
};

}  // namespace zentra
