/*
 * Builds the results view and the setup panel of two model-fitting screens and ties them to
 * StudioState. The panels' hooks write a choice into the state and then call that screen's
 * invalidate method. The state's signals make each widget fetch a fresh model from its presenter,
 * so a view and its panel meet only through the state. Both screens share one helper for redraws
 * and one for the report, clipboard, seeding and empty-data callbacks.
 */
#include "app/screens/advanced/mediation_survival_screens.h"

#include "app/report/report_clipboard.h"
#include "app/screens/advanced/fit_result_view.h"
#include "app/screens/advanced/fit_setup_panels.h"
#include "app/shell/empty_data_view.h"
#include "app/state/screens/mediation_presenter.h"
#include "app/state/screens/survival_presenter.h"
#include "app/state/studio_state.h"

#include <QPointer>

namespace zentra {

namespace {

// A finding counts as staged only when the title and the APA sentence both match exactly. A rerun
// that changes one number in the sentence therefore reads as not staged yet.
bool fitFindingIsStaged(const StudioState& state, const QString& title, const QString& apaSummary) {
    for (const ReportItem& item : state.reportItems()) {
        if (item.title == title && item.apaSummary == apaSummary) return true;
    }
    return false;
}

// Runs `update` now and whenever the state's data, the screen's record (its choices and
// results) or the busy state change.
template <class Update>
void followFitState(StudioState& state, StudioState::ChangeSignal record, QWidget* widget, Update update) {
    // The widget is the context object of each connection, so Qt drops them when it is destroyed
    // and the raw widget pointer inside `update` is not used after that. `update` is copied into
    // every connection; the direct call at the end fills the widget for the first time.
    QObject::connect(&state, &StudioState::datasetChanged, widget, update);
    QObject::connect(&state, record, widget, update);
    QObject::connect(&state, &StudioState::busyChanged, widget, update);
    update();
}

FitResultView::Actions fitActions(const ScreenContext& context, std::function<void()> seed) {
    StudioState& state = context.state;
    FitResultView::Actions actions;
    actions.isInReport = [&state](const QString& title, const QString& apaSummary) {
        return fitFindingIsStaged(state, title, apaSummary);
    };
    actions.addToReport = [&state](const ReportItem& item) { state.addToReport(item); };
    actions.copyTable = [](const ReportTable& table, const QString& caption) { ReportClipboard::copyTable(table, caption); };
    actions.seed = std::move(seed);
    // The bus and the import entry are copied out as pointers because the callback runs long after
    // this call, when the ScreenContext may be gone. The objects they point to, like the state
    // captured by reference, have to outlive the view.
    CommandBus* bus = &context.bus;
    ImportEntry* entry = context.importEntry;
    actions.emptyData = [bus, entry](const QString& title, QWidget* parent) -> QWidget* {
        return new EmptyDataView(title, *bus, entry, parent);
    };
    return actions;
}

}  // namespace

QWidget* makeMediationScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    auto* view = new FitResultView(QStringLiteral("Mediation & Moderation"), fitActions(context, [&state] { state.medSeed(); }));
    followFitState(state, &StudioState::mediationChanged, view, [&state, view] { view->setPage(MediationPresenter::present(MediationPresenter::snapshot(state))); });
    // A change of the report refreshes only the staged marks. It is kept out of followFitState so
    // that adding a finding does not present the whole page again.
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeMediationSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    MediationSetupPanel::Hooks hooks;
    hooks.chooseMode = [&state](MediationScreenMode mode) {
        // Choosing the mode that is already set returns here, so a click that changes nothing does
        // not invalidate the current results.
        if (mode == state.medMode()) return;
        state.medMode.set(mode);
        state.medInvalidate();
    };
    hooks.chooseRole = [&state](MediationRole role, const QString& name) {
        // A pointer to member picks the field once, and the comparison and the edit below both use
        // it. The roles other than x and y share one picker slot: it writes medM in mediation mode
        // and medW in any other, with the mode read at the moment of the choice.
        QString MediationChoices::*field = role == MediationRole::x   ? &MediationChoices::medX
                                           : role == MediationRole::y ? &MediationChoices::medY
                                           : state.medMode() == MediationScreenMode::mediation ? &MediationChoices::medM
                                                                                               : &MediationChoices::medW;
        if (state.mediation().*field == name) return;
        state.mediation.edit([&](MediationChoices& choices) { choices.*field = name; });
        state.medInvalidate();
    };
    hooks.toggleCovariate = [&state](const QString& name) {
        QSet<QString> covariates = state.medCovariates();
        // remove() reports whether the name was present, so one call both tests and unticks; a
        // name that was absent is inserted instead. The work is done on a copy and stored by one
        // set().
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
    // `field` is one of the state's own fields: calling it reads the value and set() writes it. An
    // unchanged name returns before the invalidation. The hooks below capture this lambda by
    // value, so it stays usable after the function returns.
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
    hooks.toggleCovariate = [&state](const QString& name) {
        // The panel's covariate hook edits survPredictors here, with the same remove-or-insert
        // toggle on a copy as the mediation panel.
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

void registerMediationSurvivalScreens(ScreenRegistry& registry) {
    registry.add(StudioScreen::mediation, {makeMediationScreen, makeMediationSetup, {}});
    registry.add(StudioScreen::survival, {makeSurvivalScreen, makeSurvivalSetup, {}});
}

}  // namespace zentra
