#pragma once

// What the model-fit screens (mediation, survival) share: following the window's state and the
// result page's actions.

#include "app/screens/screen_registry.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/state/studio_state.h"

#include <QObject>
#include <QWidget>

#include <functional>

namespace zentra {

bool fitFindingIsStaged(const StudioState& state, const QString& title, const QString& apaSummary);

// Runs `update` now and whenever the state's data, the screen's record (its choices and
// results) or the busy state change.
template <class Update>
void followFitState(StudioState& state, StudioState::ChangeSignal record, QWidget* widget, Update update) {
    QObject::connect(&state, &StudioState::datasetChanged, widget, update);
    QObject::connect(&state, record, widget, update);
    QObject::connect(&state, &StudioState::busyChanged, widget, update);
    update();
}

FitResultView::Actions fitActions(const ScreenContext& context, std::function<void()> seed);

}  // namespace zentra
