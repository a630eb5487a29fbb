/*
 * Draws the regression results page and its setup panel, and makes both widget trees anew from the
 * window's state after a change. The panel's controls write choices into the state; the state's
 * signals rebuild the panel, and the fit controller's changed signal rebuilds the page. With the
 * weights switch on, the page asks the state for a weighted fit and shows that in place of the
 * controller's result. Both classes queue seeding on a zero timer, since it writes the state that
 * sets off these rebuilds.
 */
#include "app/screens/regression/regression_views.h"

#include "app/kit/assumption_checks_view.h"
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/relationship_kit.h"
#include "app/state/screens/regression_fit_controller.h"
#include "app/state/studio_state.h"
#include "app/state/screens/weighted_cards_presenter.h"
#include "app/state/weighted_cards_fit.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zentra {

// The scroll area and the controller have to exist before the closing rebuild, which reads the
// controller's screen and hands the finished content to the scroll area.
RegressionFamilyView::RegressionFamilyView(StudioState& state, std::function<void(const QString&)> navigate, QWidget* parent)
    : QWidget(parent), state_(state), navigate_(std::move(navigate)) {
    setAccessibleName(QStringLiteral("Regression"));
    scroll_ = PageScroll::filling(this);
    controller_ = new RegressionFitController(state_, this);
    connect(controller_, &RegressionFitController::changed, this, &RegressionFamilyView::rebuild);
    // The weighted model follows the weights switch and the declared design.
    connect(&state_, &StudioState::surveyChanged, this, [this] {
        // A signal that leaves all four inputs as the last rebuild stored them is dropped, so the
        // page keeps its widgets. If just the weight goes from w1 to w2, the tuples differ in
        // their second element and the page is redrawn.
        const WeightedInputs now{state_.weightedCardsOn(), state_.svWeight(), state_.svStrata(), state_.svCluster()};
        if (now == weightedInputs_) return;
        rebuild();
    });
    connect(&state_, &StudioState::reportChanged, this, [this] {
        // Refreshes the buttons in place without a rebuild. The pointer is null when the last
        // rebuild had no result item to act on.
        if (resultActions_) resultActions_->refresh();
    });
    rebuild();
}

void RegressionFamilyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Seeding writes the state, which redraws this screen: not from inside a paint or rebuild.
    QPointer<RegressionFamilyView> self(this);
    QTimer::singleShot(0, this, [self] {
        // The stage is read when the timer fires, not when it is queued, so nothing is seeded if
        // the page has left the setup prompt in the meantime.
        if (self && self->controller_->screen().stage == RegressionStage::setupPrompt) self->state_.regSeed();
    });
}

// Settles first which model is to be shown, then fills a new column according to the stage and
// swaps it into the scroll area as the last step. Until that swap the previous content stays on
// screen.
void RegressionFamilyView::rebuild() {
    // Stored ahead of the early return below, so the surveyChanged handler compares against what
    // this pass has read, even when the pass goes no further.
    weightedInputs_ = {state_.weightedCardsOn(), state_.svWeight(), state_.svStrata(), state_.svCluster()};
    const RegressionScreenModel& screen = controller_->screen();
    // While survey weights are on, the weighted model shows in place of the ordinary one. It is
    // fitted once per choices, design and data; a fit that lands at once redraws the screen
    // through the state's change, so this pass stops.
    std::optional<RegressionResultBlock> weighted;
    bool weightedPending = false;
    if (screen.stage == RegressionStage::result && state_.weightedCardsOn()) {
        const WregFitKey key = state_.wregFitKey(screen.names);
        // Only the selected screen asks for a fit. A page that is alive behind another screen, and
        // has no fit for this key, starts no work and falls into the pending branch.
        if (!state_.wregShownFit(key) && state_.selection() == StudioScreen::regression) {
            state_.requestWeightedRegression(key);
            if (state_.wregShownFit(key)) return;
        }
        if (const WregFit* fit = state_.wregShownFit(key)) {
            weighted = WeightedCardsPresenter::regressionBlock(state_.regModel(), state_.regOutcome(), screen.names,
                                                               {state_.svWeight(), state_.svStrata(), state_.svCluster()}, fit->result);
        } else {
            // Without a fit for this key the result stage draws the heading and any assumption
            // findings but no numbers, so ordinary coefficients do not appear while weights are
            // on.
            weightedPending = true;
        }
    }
    // The old actions widget belongs to the content about to be replaced, so the pointer is
    // cleared here and set again only if the new result has an item. Otherwise the reportChanged
    // handler could refresh a deleted widget.
    resultActions_ = nullptr;
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("regressionContent"));
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 28);
    column->setSpacing(18);
    // The weighted model is titled as what it is, not as the ordinary model it stands in for.
    const bool showsWeighted = weighted.has_value() || weightedPending;
    // A pending weighted fit already counts as weighted here, so the heading stays the same when
    // its numbers arrive.
    column->addWidget(new WorkspaceHeader(
        QStringLiteral("Regression"), showsWeighted ? weightedRegressionModelTitle(state_.regModel()) : screen.title,
        showsWeighted ? weightedRegressionModelSubtitle(state_.svWeight()) : screen.subtitle, content_));

    // Shared by the setup prompt and result stages. It adds nothing unless the screen model asks
    // for the panel and the state holds findings.
    auto addAssumptions = [&] {
        if (!screen.showAssumptions || !state_.regAssumptionFindings()) return;
        // The panel's callbacks outlive this method, so they carry a copy of the state's address
        // and none of the locals this lambda takes by reference. The expanded flag lives in the
        // state, which lets the fold survive the replacement of the panel at the next rebuild.
        StudioState* state = &state_;
        auto* panel = new AssumptionChecksView(
            assumptionFindingTexts(*state_.regAssumptionFindings()), [state] { return state->regAssumptionsExpanded(); },
            [state](bool expanded) { state->regAssumptionsExpanded.set(expanded); }, {}, content_);
        panel->setObjectName(QStringLiteral("regressionAssumptions"));
        column->addWidget(panel);
    };

    switch (screen.stage) {
    case RegressionStage::needFields: {
        // The card reports the id of the screen to open; without a navigate callback the click
        // does nothing.
        column->addWidget(needFieldsCard(QStringLiteral("Need a numeric outcome and predictor"),
                                         QStringLiteral("Confirm numeric variables in Variable Roles."),
                                         [this](const QString& id) { if (navigate_) navigate_(id); }, content_));
        break;
    }
    case RegressionStage::setupPrompt: {
        addAssumptions();
        auto* card = new StudioCard(QStringLiteral("Set up on the right"), QStringLiteral("Regression"), content_);
        card->bodyLayout()->addWidget(evidenceLine(
            {QStringLiteral("arrow.right.circle"), QStringLiteral("Configure on the right"),
             QStringLiteral("Pick the model, outcome, and predictors in the Setup panel, then Run. Results appear here."),
             LineTint::brand},
            card));
        column->addWidget(card);
        break;
    }
    case RegressionStage::addPredictor: {
        auto* card = new StudioCard(QStringLiteral("Add a predictor"), QStringLiteral("Check setup"), content_);
        card->bodyLayout()->addWidget(evidenceLine({QStringLiteral("slider.horizontal.3"), QStringLiteral("No predictors selected"),
                                                    QStringLiteral("Pick one or more predictors in the Setup panel."),
                                                    LineTint::orange},
                                                   card));
        column->addWidget(card);
        break;
    }
    // Findings come first, whatever the state of the fit. After them the stage ends early for a
    // pending fit, an absent result or a blocked one, and otherwise goes on to tiles,
    // coefficients, readiness and actions.
    case RegressionStage::result: {
        addAssumptions();
        if (weightedPending) break;  // fitting behind the overlay
        // With the weights switch off the weighted block is empty, so the controller's result is
        // used.
        const std::optional<RegressionResultBlock>& block = weighted ? weighted : controller_->result();
        if (!block) break;  // fitting behind the overlay
        // A blocked result brings its reason in blockedMessage. The card with that reason stands
        // in for the figures, and the break comes before the actions are made, so a blocked result
        // offers none.
        if (block->blockedMessage) {
            auto* card = new StudioCard(QStringLiteral("Cannot estimate"), QStringLiteral("Blocked"), content_);
            card->bodyLayout()->addWidget(evidenceLine(
                {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("No result"), *block->blockedMessage, LineTint::red}, card));
            column->addWidget(card);
            break;
        }
        column->addWidget(tileGrid(block->tiles, content_));
        auto* coefficients = new StudioCard(QStringLiteral("Coefficients"), QStringLiteral("Native engine"), content_);
        coefficients->bodyLayout()->addWidget(famTable(block->headers, block->rows, coefficients));
        column->addWidget(coefficients);
        // The block decides whether this card exists; a result without one goes straight on to
        // readiness.
        if (block->standardErrorCard) {
            const auto& se = *block->standardErrorCard;
            auto* card = new StudioCard(se.title, se.tag, content_);
            card->setObjectName(QStringLiteral("weightedStandardErrors"));
            card->bodyLayout()->addWidget(evidenceLine(se.line, card));
            column->addWidget(card);
        }
        auto* readiness = new StudioCard(QStringLiteral("Readiness"), block->readinessTag, content_);
        for (const LineText& line : block->readinessLines) readiness->bodyLayout()->addWidget(evidenceLine(line, readiness));
        column->addWidget(readiness);
        if (block->item) {
            // Kept in a member, unlike the other cards, because the reportChanged handler has to
            // reach it between rebuilds.
            resultActions_ = resultActionsFor(state_, *block->item, content_);
            column->addWidget(resultActions_);
        }
        break;
    }
    }
    column->addStretch(1);  // spare height below the cards: a card's body would take a share of it
    // Rebuilt from inside a click on the old content (the findings' fold button): it goes later.
    scroll_->replaceContent(content_);
}

// Both signals are needed: the list of numeric names comes from the data, the picked model,
// outcome and ticks from the regression choices. The title starts empty and is filled in by
// rebuild.
RegressionSetup::RegressionSetup(StudioState& state, QWidget* parent) : SetupPanel(QString(), parent), state_(state) {
    connect(&state_, &StudioState::regressionChanged, this, &RegressionSetup::rebuild);
    connect(&state_, &StudioState::datasetChanged, this, &RegressionSetup::rebuild);
    connect(this, &SetupPanel::shown, this, [this] {
        QPointer<RegressionSetup> self(this);
        QTimer::singleShot(0, this, [self] {
            // Queued because seeding can change the state and so rebuild this panel while its
            // shown signal is still being handled. No stage is tested here, unlike on the results
            // page, so regSeed runs after each showing and must cope with choices that are already
            // made.
            if (self) self->state_.regSeed();
        });
    });
    rebuild();
}

// Refills the panel between beginBody and endBody. The controls are not the owners of the choices:
// each callback writes to the state, and the state's signal leads back here to draw the outcome.
void RegressionSetup::rebuild() {
    QStringList numeric;
    for (const DataVariable& variable : state_.numericVariables()) numeric.append(QString::fromStdString(variable.name));
    // The presenter is given plain values and returns what to show, so the names, ticks and notes
    // below all come from one reading of the state.
    const RegressionSetupModel model =
        presentRegressionSetup(state_.regModel(), numeric, state_.regOutcome(), state_.regPredictors());
    setTitle(model.title);
    beginBody();
    if (model.needFields) {
        body()->addWidget(evidenceLine({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Need numeric fields"),
                                        QStringLiteral("Confirm a numeric outcome and predictor in Variable Roles."),
                                        LineTint::orange},
                                       bodyWidget()));
    } else {
        // The state is held by reference and has to outlive this panel, which is what lets the
        // callbacks carry its bare address.
        StudioState* state = &state_;
        VariablePicker* modelPicker = addPicker(QStringLiteral("MODEL"), QStringLiteral("Model"));
        modelPicker->setObjectName(QStringLiteral("regressionModelPicker"));
        // QStringList::value gives an empty string for an index outside the list, where indexing
        // directly would be an invalid access.
        modelPicker->setNames(model.modelNames, model.modelNames.value(model.modelIndex));
        connect(modelPicker, &VariablePicker::chosen, this, [state](const QString& name) {
            // The picker reports a name, which is mapped back to a model; a name that matches none
            // leaves the current model as it is.
            if (const auto chosen = regressionModelNamed(name)) state->setRegModel(*chosen);
        });

        VariablePicker* outcomePicker = addPicker(QStringLiteral("OUTCOME"), QStringLiteral("Outcome"));
        outcomePicker->setObjectName(QStringLiteral("regressionOutcomePicker"));
        outcomePicker->setNames(model.outcomes, model.outcome);
        connect(outcomePicker, &VariablePicker::chosen, this, [state](const QString& name) { state->setRegOutcome(name); });

        auto* list = new QWidget(bodyWidget());
        list->setObjectName(QStringLiteral("regressionPredictors"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        for (const RegressionPredictorRow& row : model.predictors) {
            // Copied so that the callback owns its name: the setup model is a local and is gone by
            // the time of a click.
            const QString name = row.name;
            // The click only toggles the name in the state, and the tick is drawn from there at
            // the next rebuild. Left alignment keeps the check at its own width instead of
            // stretching it across the panel.
            rows->addWidget(checkRow(name, row.ticked, [state, name] { state->toggleRegPredictor(name); }, list), 0, Qt::AlignLeft);
        }
        addField(QStringLiteral("PREDICTORS"), list);

        if (model.note) addNote(*model.note);
        if (model.showCheckAssumptions) {
            auto* check = borderedButton(QStringLiteral("Check assumptions"), QStringLiteral("checkmark.shield"), bodyWidget());
            check->setObjectName(QStringLiteral("checkAssumptions"));
            connect(check, &QPushButton::clicked, this, [state] { state->checkRegressionAssumptions(); });
            body()->addWidget(check);
        }
        RunButton* run = addRunButton(model.runLabel);
        run->setObjectName(QStringLiteral("runRegression"));
        connect(run, &QPushButton::clicked, this, [state] { state->runRegression(); });
    }
    endBody();
}

}  // namespace zentra
