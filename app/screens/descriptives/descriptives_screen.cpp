#include "app/screens/descriptives/descriptives_screen.h"

#include "app/report/report_clipboard.h"
#include "app/screens/descriptives/demographics_card.h"
#include "app/screens/descriptives/descriptives_setup.h"
#include "app/screens/descriptives/descriptives_view.h"
#include "app/state/command_bus.h"
#include "app/state/screens/descriptives_presenter.h"
#include "app/state/screens/descriptives_setup_presenter.h"
#include "app/state/studio_state.h"
#include "app/state/weighted_cards_fit.h"

#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <tuple>

namespace zentra {

namespace {

// The state fields the screen reads besides the data set. The screen-state signal fires for
// every screen's fields, so the screen recomputes only when one of these moved.
// The weights switch, the design and the kept weighted fit belong to them too.
using ScreenInputs = std::tuple<QString, QString, bool, QString, QString, QString, const WdFit*>;

ScreenInputs inputsOf(const StudioState& state) {
    return {state.selectedDescriptiveVariableName(), state.selectedDescriptiveGroupName(), state.weightedCardsOn(),
            state.svWeight(), state.svStrata(), state.svCluster(), state.wdFit().get()};
}

bool isStaged(const StudioState& state, const QString& title, const QString& apaSummary) {
    for (const ReportItem& item : state.reportItems()) {
        if (item.title == title && item.apaSummary == apaSummary) return true;
    }
    return false;
}

// Re-runs `update` when the data set changes, and when the screen state changes in a way that
// moves the inputs. Lives as a child of the widget it feeds, so it ends with it.
template <class Update>
void bindToState(StudioState& state, QWidget* widget, Update update) {
    auto last = std::make_shared<ScreenInputs>(inputsOf(state));
    QObject::connect(&state, &StudioState::datasetChanged, widget, [&state, last, update] {
        *last = inputsOf(state);
        update();
    });
    auto onChoices = [&state, last, update] {
        ScreenInputs now = inputsOf(state);
        if (now == *last) return;
        *last = std::move(now);
        update();
    };
    QObject::connect(&state, &StudioState::descriptivesChanged, widget, onChoices);
    QObject::connect(&state, &StudioState::surveyChanged, widget, onChoices);
    update();
}

// Cells above which the summaries are worked out on the thread pool: a few hundred thousand
// cells take a noticeable moment (sorting for medians and quartiles, the normality tests).
constexpr std::int64_t backgroundSummaryCells = 250'000;

void presentDescriptives(StudioState& state, DescriptivesView* view) {
    DescriptivesSnapshot snapshot = DescriptivesPresenter::snapshot(state);
    // Only for the page on screen: a page on its way out (an adoption announces the new data
    // before the window moves on) computes nothing.
    if (snapshot.weighted && !snapshot.weightedFit && state.selection() == StudioScreen::descriptives) {
        if (const auto variable = DescriptivesPresenter::selectedVariable(snapshot)) {
            // The weighted figures are computed once per variable, design and data: a fit that
            // lands at once redraws the page through the state's change, so this pass stops.
            const WdFitKey key = state.wdFitKey(QString::fromStdString(variable->name));
            state.requestWeightedDescriptives(key);
            if (state.wdShownFit(key)) return;
        }
    }
    const ImportedDataset& data = state.dataset();
    if (data.rowCount() * std::max<std::int64_t>(1, data.columnCount()) < backgroundSummaryCells) {
        view->setModel(DescriptivesPresenter::present(snapshot));
        return;
    }
    // An adoption announces the new data before the window moves to the screen it lands on:
    // no summaries for a page that is about to go.
    if (state.selection() != StudioScreen::descriptives) return;
    // The work reads its own copy: the window's data set may change while it runs (a result for
    // data that has been replaced meanwhile is dropped by the runner).
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    snapshot.dataset = copy.get();
    const auto variable = DescriptivesPresenter::selectedVariable(snapshot);
    BackgroundRun run;
    run.kind = RunKind::summary;
    run.label = variable ? QStringLiteral("Summarising ") + QString::fromStdString(variable->name) + QStringLiteral("…")
                         : QStringLiteral("Summarising…");
    QPointer<DescriptivesView> target(view);
    state.startBackgroundRun(std::move(run), [copy, snapshot, target](RunControl&) -> RunWriteBack {
        auto model = std::make_shared<DescriptivesScreenModel>(DescriptivesPresenter::present(snapshot));
        return [target, model] {
            if (target) target->setModel(*model);
        };
    });
}

}  // namespace

QWidget* makeDescriptivesScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    QPointer<CommandBus> bus(&context.bus);
    DescriptivesView::Actions actions;
    actions.navigate = [bus](const QString& screen) {
        if (bus) bus->navigate(screen);
    };
    actions.isInReport = [&state](const QString& title, const QString& apaSummary) {
        return isStaged(state, title, apaSummary);
    };
    actions.addToReport = [&state](const ReportItem& item) { state.addToReport(item); };
    actions.copyTable = [](const ReportTable& table, const QString& caption) {
        ReportClipboard::copyTable(table, caption);
    };
    actions.shown = [&state] { state.refreshAnalysisDefaults(); };
    actions.closingCard = [&state](QWidget* parent) -> QWidget* { return new DemographicsCard(state, parent); };
    auto* view = new DescriptivesView(std::move(actions));
    bindToState(state, view, [&state, view] { presentDescriptives(state, view); });
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeDescriptivesSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    QPointer<CommandBus> bus(&context.bus);
    auto* setup = new DescriptivesSetup();
    QObject::connect(setup, &DescriptivesSetup::variableChosen, setup,
                     [&state](const QString& name) { state.selectedDescriptiveVariableName.set(name); });
    QObject::connect(setup, &DescriptivesSetup::groupChosen, setup,
                     [&state](const QString& name) { state.selectedDescriptiveGroupName.set(name); });
    QObject::connect(setup, &DescriptivesSetup::bestGuessRequested, setup, [&state] { state.refreshAnalysisDefaults(); });
    QObject::connect(setup, &DescriptivesSetup::shown, setup, [&state] { state.refreshAnalysisDefaults(); });
    QObject::connect(setup, &DescriptivesSetup::editRolesRequested, setup, [bus] {
        if (bus) bus->navigate(rawValue(StudioScreen::instrumentMap));
    });
    bindToState(state, setup, [&state, setup] {
        setup->setModel(DescriptivesSetupPresenter::present(state.descriptiveNumericVariables(),
                                                            state.anovaGroupingVariables(),
                                                            state.selectedDescriptiveVariableName(),
                                                            state.selectedDescriptiveGroupName()));
    });
    return setup;
}

}  // namespace zentra
