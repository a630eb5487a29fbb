#pragma once

// The correlation family: the results screen (the pair's coefficients, Bayes factor and scatter,
// and the matrix of ticked variables) and its setup panel in the inspector. Both read the
// window's state and write the choices straight back; everything is worked out as they draw.

#include "app/kit/setup_form.h"

#include <QWidget>

#include <functional>
#include <tuple>

namespace zentra {

class StudioState;

class CorrelationFamilyView final : public QWidget {
    Q_OBJECT
public:
    CorrelationFamilyView(StudioState& state, std::function<void(const QString&)> navigate, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    StudioState& state_;
    std::function<void(const QString&)> navigate_;
    PageScroll* scroll_ = nullptr;
    // What the weighted card read at the last rebuild: the switch, weight, strata and cluster.
    using WeightedInputs = std::tuple<bool, QString, QString, QString>;
    WeightedInputs weightedInputs_;
};

class CorrelationSetup final : public SetupPanel {
    Q_OBJECT
public:
    explicit CorrelationSetup(StudioState& state, QWidget* parent = nullptr);

private:
    void rebuild();

    StudioState& state_;
};

}  // namespace zentra
