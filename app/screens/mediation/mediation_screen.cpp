/*
 * Connects the mediation and moderation results page and setup panel to StudioState. Each setup
 * hook writes one choice and then calls medInvalidate(), and mediationChanged presents the state
 * afresh to both the panel and the page. A change in the report only refreshes the page's staging,
 * without presenting the results again.
 */
#include "app/screens/mediation/mediation_screen.h"

#include "app/screens/shared/fit_screen.h"
#include "app/screens/shared/fit_setup_panels.h"
#include "app/state/screens/mediation_presenter.h"
#include "app/state/studio_state.h"

#include <QPointer>

namespace zentra {

QWidget* makeMediationScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    auto* view = new FitResultView(QStringLiteral("Mediation & Moderation"), fitActions(context, [&state] { state.medSeed(); }));
    followFitState(state, &StudioState::mediationChanged, view, [&state, view] { view->setPage(MediationPresenter::present(MediationPresenter::snapshot(state))); });
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeMediationSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    MediationSetupPanel::Hooks hooks;
    hooks.chooseMode = [&state](MediationScreenMode mode) {
        if (mode == state.medMode()) return;
        state.medMode.set(mode);
        state.medInvalidate();
    };
    // Resolves the role to a field of MediationChoices, so one comparison and one edit serve every
    // role. Roles x and y have fixed fields; any other role goes to medM in mediation mode and to
    // medW otherwise. The mode is read at the moment of choice, and switching modes here
    // overwrites neither field.
    hooks.chooseRole = [&state](MediationRole role, const QString& name) {
        QString MediationChoices::*field = role == MediationRole::x   ? &MediationChoices::medX
                                           : role == MediationRole::y ? &MediationChoices::medY
                                           : state.medMode() == MediationScreenMode::mediation ? &MediationChoices::medM
                                                                                               : &MediationChoices::medW;
        // Choosing the variable already in place returns before medInvalidate(), so it does not
        // count as a setup change.
        if (state.mediation().*field == name) return;
        state.mediation.edit([&](MediationChoices& choices) { choices.*field = name; });
        state.medInvalidate();
    };
    hooks.toggleCovariate = [&state](const QString& name) {
        QSet<QString> covariates = state.medCovariates();
        // A covariate that could not be removed was not selected, so it is added instead.
        if (!covariates.remove(name)) covariates.insert(name);
        state.medCovariates.set(covariates);
        state.medInvalidate();
    };
    hooks.run = [&state] { state.runMediationScreen(); };
    hooks.shown = [&state] { state.medSeed(); };
    auto* panel = new MediationSetupPanel(std::move(hooks));
    followFitState(state, &StudioState::mediationChanged, panel, [&state, panel] { panel->setModel(MediationPresenter::presentSetup(state)); });
    return panel;
}

void registerMediationScreen(ScreenRegistry& registry) {
    registry.add(StudioScreen::mediation, {makeMediationScreen, makeMediationSetup, {}});
}

}  // namespace zentra
