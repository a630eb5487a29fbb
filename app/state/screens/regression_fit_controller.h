#pragma once

// Keeps the regression screen's result in step with the window's choices: which card shows, and
// once Run was pressed the fitted model's block. Small data sets are fitted at once; larger ones
// on the thread pool behind the computing overlay, so the window keeps answering. A fit is redone
// only when the model, outcome, predictors or data change.

#include "app/state/screens/regression_presenter.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <tuple>

namespace zentra {

class StudioState;

class RegressionFitController final : public QObject {
    Q_OBJECT
public:
    // Cells (rows times the model's columns) from which a fit runs in the background.
    static constexpr std::int64_t backgroundCells = 250'000;

    explicit RegressionFitController(StudioState& state, QObject* parent = nullptr);

    const RegressionScreenModel& screen() const { return screen_; }
    // The result block of the result stage; nothing while a background fit is on its way.
    const std::optional<RegressionResultBlock>& result() const { return result_; }
    bool isFitting() const { return fitting_; }

    // Re-reads the state; called by the controller itself on every change it hears.
    void refresh(bool dataChanged = false);

signals:
    void changed();

private:
    using FitKey = std::tuple<RegressionModel, QString, QStringList>;

    StudioState& state_;
    RegressionScreenModel screen_;
    std::optional<RegressionResultBlock> result_;
    std::optional<FitKey> fittedKey_;
    bool fitting_ = false;
    std::uint64_t runToken_ = 0;
};

}  // namespace zentra
