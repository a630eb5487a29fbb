#pragma once

// The instrument map: the live role summary with its readiness verdict, and the table in which
// every variable gets its research role and its reliability and descriptives inclusion. Every
// control calls one operation of the window's state; the screen redraws from the state.

#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/instrument_map_presenter.h"

namespace zentra {

class StudioState;

class InstrumentMapView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit InstrumentMapView(StudioState& state, QWidget* parent = nullptr);

    const InstrumentMapModel& model() const { return model_; }

private:
    void rebuild();
    QWidget* variableTable(QWidget* parent);
    QWidget* variableRow(const InstrumentRow& row, QWidget* parent);

    StudioState& state_;
    InstrumentMapModel model_;
};

}  // namespace zentra
