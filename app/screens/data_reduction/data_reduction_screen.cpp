/*
 * Ties the window state to the results view and the setup panel. Changes to the state are turned
 * into a page or a setup model by the presenter and handed to the widgets, while user input goes
 * back as edits of the state, so neither widget has to update the other. The view adds charts and
 * a button to the fit view's cards through a callback. The callbacks hold the state by reference,
 * so it has to outlive both widgets.
 */
#include "app/screens/data_reduction/data_reduction_screen.h"

#include "app/kit/cards.h"
#include "app/screens/data_reduction/data_reduction_charts.h"
#include "app/screens/data_reduction/data_reduction_setup_panel.h"
#include "app/screens/shared/fit_screen.h"
#include "app/state/studio_state.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

DataReductionView::DataReductionView(StudioState& state, FitResultView::Actions actions, QWidget* parent)
    : QWidget(parent), state_(state) {
    setAccessibleName(QStringLiteral("Data Reduction"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Replaces any cardExtra the caller supplied, and has to be set before the actions are moved
    // into the fit view.
    actions.cardExtra = [this](const FitCard& card, QWidget* holder) { return cardExtra(card.objectName, holder); };
    fitView_ = new FitResultView(QStringLiteral("Data Reduction results"), std::move(actions), this);
    layout->addWidget(fitView_);
}

void DataReductionView::setPage(DataReductionPage page) {
    // Compared while page_ still holds the old page; after the assignment below there would be no
    // difference to find.
    const bool extrasChanged = page.scree != page_.scree || page.dendrogram != page_.dendrogram ||
                               page.offersVariableRoles != page_.offersVariableRoles;
    // Stored before the fit view gets its page, because drawing the cards calls cardExtra(), which
    // reads page_ and would otherwise build charts from the old data.
    page_ = std::move(page);
    // A copy, so that it can be compared after setPage(). New eigenvalues beside unchanged tables
    // leave the two equal, and that is the case that needs the forced redraw.
    const FitResultPage before = fitView_->page();
    fitView_->setPage(page_.page);
    // Same cards, other charts: the page did not redraw by itself.
    if (extrasChanged && before == fitView_->page()) fitView_->redraw();
}

// A card gets an extra when both its name and the matching data are there, so a components card
// without eigenvalues gets none. The names must match the presenter's card names exactly. What is
// returned is owned by the given parent.
QWidget* DataReductionView::cardExtra(const QString& objectName, QWidget* parent) {
    if (objectName == QLatin1String("componentsCard") && page_.scree) {
        auto* chart = new ScreeChart(parent);
        chart->setEigenvalues(*page_.scree);
        return chart;
    }
    if (objectName == QLatin1String("treeCard") && page_.dendrogram) {
        auto* chart = new DendrogramChart(parent);
        chart->setTree(*page_.dendrogram);
        return chart;
    }
    if (objectName == QLatin1String("needNumericCard") && page_.offersVariableRoles) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = borderedButton(QStringLiteral("Open Variable Roles"), QStringLiteral("map"), row);
        button->setObjectName(QStringLiteral("openVariableRoles"));
        StudioState* state = &state_;
        connect(button, &QPushButton::clicked, this, [state] { state->selection.set(StudioScreen::instrumentMap); });
        layout->addWidget(button);
        layout->addStretch();
        return row;
    }
    return nullptr;
}

QWidget* makeDataReductionScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    FitResultView::Actions actions = fitActions(context, [&state] { state.drSeed(); });
    auto* view = new DataReductionView(state, std::move(actions));
    followFitState(state, &StudioState::dataReductionChanged, view, [&state, view] {
        // The kept result follows the choices; a redraw with the same choices computes nothing.
        state.drRefreshFit();
        // The snapshot is taken after the refresh above, so the page shows the result as the
        // refresh left it.
        view->setPage(DataReductionPresenter::present(DataReductionPresenter::snapshot(state)));
    });
    // Staging depends on the report, which has a signal of its own. With the view as context, the
    // connection ends when the view is destroyed.
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->fitView()->refreshStaging(); });
    return view;
}

QWidget* makeDataReductionSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    DataReductionSetupPanel::Hooks hooks;
    // Like the other hooks, this one edits the state and leaves the panel alone; the panel follows
    // when the state reports the change.
    hooks.chooseMethod = [&state](DataReductionMethod method) {
        state.drEdit([method](DataReductionChoices& c) { c.drMethod = method; });
    };
    hooks.toggleVariable = [&state](const QString& name) {
        // The name is captured by reference, so this relies on drEdit running the edit before it
        // returns.
        state.drEdit([&name](DataReductionChoices& c) {
            // remove() returns false when the name was not in the set, and then it is inserted.
            // With A and B chosen, toggling A leaves B, and toggling it again brings A back.
            if (!c.drItems.remove(name)) c.drItems.insert(name);
        });
    };
    hooks.setFactorCount = [&state](std::int64_t count) { state.drEdit([count](DataReductionChoices& c) { c.drFactorCount = count; }); };
    hooks.setK = [&state](std::int64_t k) { state.drEdit([k](DataReductionChoices& c) { c.drK = k; }); };
    hooks.chooseLinkage = [&state](HierarchicalLinkage linkage) {
        state.drEdit([linkage](DataReductionChoices& c) { c.drLinkage = linkage; });
    };
    hooks.setStandardize = [&state](bool on) { state.drEdit([on](DataReductionChoices& c) { c.drStandardize = on; }); };
    hooks.run = [&state] { state.runDataReduction(); };
    hooks.shown = [&state] { state.drSeed(); };
    auto* panel = new DataReductionSetupPanel(std::move(hooks));
    // setModel() ignores a model equal to the last one, so a state change that does not affect the
    // setup leaves the controls in place.
    followFitState(state, &StudioState::dataReductionChanged, panel, [&state, panel] { panel->setModel(DataReductionPresenter::presentSetup(state)); });
    return panel;
}

void registerDataReductionScreens(ScreenRegistry& registry) {
    registry.add(StudioScreen::dataReduction, {makeDataReductionScreen, makeDataReductionSetup, {}});
}

}  // namespace zentra
