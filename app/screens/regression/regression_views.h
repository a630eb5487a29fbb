#pragma once

// The regression family: the results screen and its setup panel in the inspector. Both read the
// window's state; the panel writes the choices through the state's setters, and the screen's
// result comes from RegressionFitController (fitted in the background for large data).

#include "app/kit/setup_form.h"

#include <QWidget>

#include <functional>
#include <tuple>

namespace zentra {

class RegressionFitController;
class ResultActions;
class StudioState;

class RegressionFamilyView final : public QWidget {
    Q_OBJECT
public:
    // `navigate` opens a screen by its raw value.
    RegressionFamilyView(StudioState& state, std::function<void(const QString&)> navigate, QWidget* parent = nullptr);

    RegressionFitController& controller() const { return *controller_; }
    ResultActions* resultActions() const { return resultActions_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    StudioState& state_;
    std::function<void(const QString&)> navigate_;
    RegressionFitController* controller_ = nullptr;
    PageScroll* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    ResultActions* resultActions_ = nullptr;
    // What the weighted model read at the last rebuild: the switch, weight, strata and cluster.
    using WeightedInputs = std::tuple<bool, QString, QString, QString>;
    WeightedInputs weightedInputs_;
};

class RegressionSetup final : public SetupPanel {
    Q_OBJECT
public:
    explicit RegressionSetup(StudioState& state, QWidget* parent = nullptr);

private:
    void rebuild();

    StudioState& state_;
};

}  // namespace zentra
