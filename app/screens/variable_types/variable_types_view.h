#pragma once

// The variable types guide: how many variables hold each research role, and what each role is
// for. Read-only; roles are changed on the instrument map.

#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/instrument_map_presenter.h"

namespace zentra {

class StudioState;

class VariableTypesView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit VariableTypesView(StudioState& state, QWidget* parent = nullptr);
    const VariableTypesModel& model() const { return model_; }

private:
    void rebuild();

    StudioState& state_;
    VariableTypesModel model_;
};

}  // namespace zentra
