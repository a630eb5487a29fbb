/*
 * Builds the survival results page and its setup panel, two widgets that meet only through the
 * window's StudioState. A pick in the panel writes a field of that state and then calls
 * survInvalidate; each widget also gives followFitState a callback for survivalChanged that
 * presents the state afresh. The callbacks hold the state by reference, so it must outlive both
 * widgets.
 */
#include "app/screens/survival/survival_screen.h"

#include "app/screens/shared/fit_screen.h"
#include "app/screens/shared/fit_setup_panels.h"
#include "app/state/screens/survival_presenter.h"
#include "app/state/studio_state.h"

#include <QPointer>

namespace zentra {


QWidget* makeSurvivalScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    auto* view = new FitResultView(QStringLiteral("Survival"), fitActions(context, [&state] { state.survSeed(); }));
    followFitState(state, &StudioState::survivalChanged, view, [&state, view] { view->setPage(SurvivalPresenter::present(SurvivalPresenter::snapshot(state))); });
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeSurvivalSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    SurvivalSetupPanel::Hooks hooks;
    // Shared by the three column hooks, which copy it because this local is gone once the function
    // returns. Picking the name already held returns early and leaves the state untouched.
    auto choose = [&state](auto& field, const QString& name) {
        if (field() == name) return;
        field.set(name);
        state.survInvalidate();
    };
    hooks.chooseMode = [&state](SurvivalAnalysisMode mode) {
        if (mode == state.survMode()) return;
        state.survMode.set(mode);
        state.survInvalidate();
    };
    hooks.chooseTime = [&state, choose](const QString& name) { choose(state.survTime, name); };
    hooks.chooseEvent = [&state, choose](const QString& name) { choose(state.survEvent, name); };
    hooks.chooseGroup = [&state, choose](const QString& name) { choose(state.survGroup, name); };
    // remove reports whether the name was in the set, so one call both tests and unticks: {age,
    // sex} toggled with age gives {sex}, and toggled again gives {age, sex}.
    hooks.toggleCovariate = [&state](const QString& name) {
        QSet<QString> predictors = state.survPredictors();
        if (!predictors.remove(name)) predictors.insert(name);
        state.survPredictors.set(predictors);
        state.survInvalidate();
    };
    hooks.run = [&state] { state.runSurvival(); };
    hooks.shown = [&state] { state.survSeed(); };
    auto* panel = new SurvivalSetupPanel(std::move(hooks));
    followFitState(state, &StudioState::survivalChanged, panel, [&state, panel] { panel->setModel(SurvivalPresenter::presentSetup(state)); });
    return panel;
}

void registerSurvivalScreen(ScreenRegistry& registry) {
    registry.add(StudioScreen::survival, {makeSurvivalScreen, makeSurvivalSetup, {}});
}

}  // namespace zentra
