/*
 * Draws the correlation results page and its setup panel, both fed by one shared StudioState. The
 * two widgets never call each other: pickers and matrix chips write choices into the state, and
 * its change signals make each widget run its own rebuild(). A rebuild asks a presenter function
 * for a model of plain values, then creates fresh widgets from it, so no result is kept in the
 * widgets. The results page also requests the weighted fit when its card is wanted, and that
 * request can redraw the page before the rebuild that made it has finished.
 */
#include "app/screens/correlation/correlation_views.h"

#include "app/kit/bayes_factor_line.h"
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/kit/scatter_chart.h"
#include "app/kit/setup_form.h"
#include "app/report/apa_format.h"
#include "app/screens/shared/relationship_kit.h"
#include "app/screens/shared/weighted_card_view.h"
#include "app/state/screens/correlation_presenter.h"
#include "app/state/studio_state.h"
#include "app/state/weighted_cards_fit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace correlation_views_detail {

// Both the results page and the setup panel take their list from here, so they judge whether there
// are enough numeric fields from the same names in the same order.
QStringList numericNames(const StudioState& state) {
    QStringList names;
    for (const DataVariable& variable : state.numericVariables()) names.append(QString::fromStdString(variable.name));
    return names;
}

// One coefficient row: label 230 points, then three value columns of 120.
QWidget* famRowWidget(const CorrelationRowText& row, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each width serves twice, as the column's maximum and as its stretch factor, so the label
    // column gets 230 parts to every 120 of a value column. The four entries must stay in step
    // with the cells below.
    const int widths[] = {230, 120, 120, 120};
    const QStringList cells{row.label, row.coefficient, row.p, row.n};
    for (int c = 0; c < 4; ++c) {
        auto* label = new QLabel(cells[c], widget);
        label->setTextFormat(Qt::PlainText);
        label->setFont(kitFont(13, c == 0 ? QFont::DemiBold : QFont::Normal));
        // Narrower than its usual width in a narrow window, never narrower than its text.
        label->setMinimumWidth(std::min(c == 0 ? 160 : 90, label->sizeHint().width() + 12));
        // The cap keeps columns aligned from row to row in a wide window: the four stop growing at
        // 230 + 3 × 120 = 590 points, and the trailing stretch takes what is left.
        label->setMaximumWidth(widths[c]);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        layout->addWidget(label, widths[c]);
    }
    layout->addStretch();
    return widget;
}

}  // namespace correlation_views_detail

namespace cvd = correlation_views_detail;

// The state is held by reference and must outlive the view. The scroll area has to exist before
// the first rebuild(), which hands its finished page to it. The navigate callback may be empty, so
// it is tested before use.
CorrelationFamilyView::CorrelationFamilyView(StudioState& state, std::function<void(const QString&)> navigate, QWidget* parent)
    : QWidget(parent), state_(state), navigate_(std::move(navigate)) {
    setAccessibleName(QStringLiteral("Correlation"));
    scroll_ = PageScroll::filling(this);
    connect(&state_, &StudioState::correlationChanged, this, &CorrelationFamilyView::rebuild);
    connect(&state_, &StudioState::datasetChanged, this, &CorrelationFamilyView::rebuild);
    // The weighted card follows the weights switch and the declared design.
    connect(&state_, &StudioState::surveyChanged, this, [this] {
        // Compares the four survey inputs with those recorded by the last rebuild. Choosing
        // another strata field makes them differ and redraws the page, while a survey change that
        // leaves all four as they were returns early and keeps the current widgets.
        const WeightedInputs now{state_.weightedCardsOn(), state_.svWeight(), state_.svStrata(), state_.svCluster()};
        if (now == weightedInputs_) return;
        rebuild();
    });
    connect(&state_, &StudioState::reportChanged, this, [this] {
        // A report change only refreshes the action bars, with no new statistics or cards. The
        // bars are looked up at signal time because every rebuild replaces them, so stored
        // pointers would go stale.
        for (ResultActions* bar : findChildren<ResultActions*>()) bar->refresh();
    });
    rebuild();
}

void CorrelationFamilyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<CorrelationFamilyView> self(this);
    // Seeding waits for the next turn of the event loop, so any state change it causes, and the
    // rebuild that follows, happens after the show event has been handled and not in the middle of
    // it.
    QTimer::singleShot(0, this, [self] {
        if (self) self->state_.corrSeed();
    });
}

void CorrelationFamilyView::rebuild() {
    // Recorded before anything else, so that even a rebuild that returns early below leaves the
    // surveyChanged handler comparing against the inputs it actually used.
    weightedInputs_ = {state_.weightedCardsOn(), state_.svWeight(), state_.svStrata(), state_.svCluster()};
    const QStringList numeric = cvd::numericNames(state_);
    const CorrelationScreenModel model = presentCorrelationScreen(state_.dataset(), numeric, state_.corrX(), state_.corrY(),
                                                                  state_.corrControl(), state_.corrMatrixVars());
    // Stays empty unless there is a result to show and the weights switch is on; the result stage
    // tests it before adding the card.
    std::optional<WeightedCardModel> weighted;
    if (model.stage == CorrelationStage::result && state_.weightedCardsOn()) {
        const WcorrFitKey key = state_.wcorrFitKey();
        // Only the selected screen starts a fit. This view also rebuilds on dataset changes while
        // another screen is selected, and then the card is made from whatever fit is already
        // there, possibly none.
        if (!state_.wcorrShownFit(key) && state_.selection() == StudioScreen::correlation) {
            // A weighted r computed at once redraws the screen through the state's change.
            state_.requestWeightedCorrelation(key);
            // If the fit is ready straight after the request, the state's change has already run a
            // nested rebuild() that drew the page with it. Carrying on would build the same page a
            // second time. Nothing has been allocated yet, so returning here leaves no half-built
            // widgets behind.
            if (state_.wcorrShownFit(key)) return;
        }
        weighted = WeightedCardsPresenter::correlationCard(state_.wcorrShownFit(key), state_.corrX(), state_.corrY(),
                                                           {state_.svWeight(), state_.svStrata(), state_.svCluster()});
    }
    // The new page is put together apart from the visible one and swapped in by the last
    // statement, so the scroll area never receives a partly filled page.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("correlationContent"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 28);
    column->setSpacing(18);
    column->addWidget(new WorkspaceHeader(QStringLiteral("Correlation"), QStringLiteral("Correlation"),
                                          QStringLiteral("Strength and direction of association between two fields. Configure on the right."),
                                          content));
    // Exactly one stage supplies the main cards. The matrix card comes after the switch because it
    // depends on its own flag, not on whether a pair has been chosen.
    switch (model.stage) {
    case CorrelationStage::needFields: {
        column->addWidget(needFieldsCard(QStringLiteral("Need two numeric fields"),
                                         QStringLiteral("Confirm at least two numeric variables in Variable Roles."),
                                         [this](const QString& id) { if (navigate_) navigate_(id); }, content));
        break;
    }
    case CorrelationStage::readyPrompt: {
        auto* card = new StudioCard(QStringLiteral("Set up on the right"), QStringLiteral("Correlation"), content);
        card->bodyLayout()->addWidget(evidenceLine({QStringLiteral("arrow.right.circle"), QStringLiteral("Pick two fields"),
                                                    QStringLiteral("Choose the two variables (and an optional control) in the Setup panel on the right."),
                                                    LineTint::brand},
                                                   card));
        column->addWidget(card);
        break;
    }
    case CorrelationStage::sameField: {
        auto* card = new StudioCard(QStringLiteral("Pick two different fields"), QStringLiteral("Check setup"), content);
        card->bodyLayout()->addWidget(evidenceLine({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Same field selected"),
                                                    QStringLiteral("Choose two distinct variables in the Setup panel."), LineTint::orange},
                                                   card));
        column->addWidget(card);
        break;
    }
    case CorrelationStage::result: {
        // Above the unweighted coefficients, which its evidence line calls sample-only.
        if (weighted) {
            // The callback captures the state's address instead of the view, so it relies only on
            // the state staying alive.
            StudioState* state = &state_;
            column->addWidget(weightedCardWidget(
                *weighted, [state](const ReportItem& item, QWidget* parent) -> QWidget* { return resultActionsFor(*state, item, parent); },
                content));
        }
        auto* pair = new StudioCard(model.pairTitle, QStringLiteral("Coefficients"), content);
        pair->setObjectName(QStringLiteral("correlationPair"));
        for (const CorrelationRowText& row : model.rows) {
            auto* holder = new QWidget(pair);
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(cvd::famRowWidget(row, holder));
            pair->bodyLayout()->addWidget(holder);
        }
        // The Bayes factor is optional in the model; without one the card ends after the
        // coefficient rows.
        if (model.bayesFactor) {
            pair->bodyLayout()->addSpacing(10);
            pair->bodyLayout()->addWidget(makeBayesFactorLine(
                {model.bayesFactor->bf10, model.bayesFactor->logBF10, model.bayesFactor->rscale}, QStringLiteral("a correlation"),
                QStringLiteral("no correlation"), QStringLiteral("Applies to the Pearson r. JZS linear-model prior, r scale 0.35"), pair));
        }
        column->addWidget(pair);
        auto* scatterCard = new StudioCard(QStringLiteral("Scatter"), QStringLiteral("With least-squares fit"), content);
        auto* scatter = new ScatterChart(scatterCard);
        scatter->setChartHeight(240);
        scatter->setData(model.scatterX, model.scatterY, model.xLabel, model.yLabel, true);
        scatterCard->bodyLayout()->addWidget(scatter);
        column->addWidget(scatterCard);
        // The action bar needs a report item to act on, so it is left out when the model has none
        // for this pair.
        if (model.pairItem) column->addWidget(resultActionsFor(state_, *model.pairItem, content));
        break;
    }
    }

    if (model.showMatrix) {
        auto* matrix = new StudioCard(QStringLiteral("Correlation matrix"), QStringLiteral("APA descriptives + correlations"), content);
        matrix->setObjectName(QStringLiteral("correlationMatrix"));
        auto* caption = new QLabel(QStringLiteral("VARIABLES"), matrix);
        caption->setFont(kitFont(12, QFont::Bold));
        setTertiaryText(caption);
        matrix->bodyLayout()->addWidget(caption);
        auto* chips = new QWidget(matrix);
        auto* grid = new QGridLayout(chips);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(6);
        constexpr int chipColumns = 4;
        StudioState* state = &state_;
        // Fills the grid row by row from the chip's index: chip 5 goes to row 5 / 4 = 1, column 5
        // % 4 = 1, the second place in the second row.
        for (std::size_t i = 0; i < model.chips.size(); ++i) {
            // Copied out of the model because the click handler runs long after this function's
            // local model is gone.
            const QString name = model.chips[i].name;
            grid->addWidget(checkRow(name, model.chips[i].ticked,
                                     [state, name] {
                                         // Starts from the set as it is at click time, not as it
                                         // was when the chip was drawn. remove() reports whether
                                         // the name was present, so one click toggles it: with A
                                         // and B ticked, clicking B leaves A, and clicking C gives
                                         // A, B and C.
                                         QSet<QString> ticked = state->corrMatrixVars();
                                         if (!ticked.remove(name)) ticked.insert(name);
                                         state->corrMatrixVars.set(std::move(ticked));
                                     },
                                     chips),
                            static_cast<int>(i) / chipColumns, static_cast<int>(i) % chipColumns, Qt::AlignLeft);
        }
        matrix->bodyLayout()->addWidget(chips);
        if (model.matrixItem && model.matrixItem->table) {
            // Normalizing works on a separate table used for display; the action bar below still
            // gets the report item exactly as the presenter made it.
            const ReportTable shown = APAFormat::normalize(*model.matrixItem->table);
            matrix->bodyLayout()->addWidget(famTable(shown.headers, shown.rows, matrix, 150, 68));
            matrix->bodyLayout()->addWidget(resultActionsFor(state_, *model.matrixItem, matrix));
        } else {
            matrix->bodyLayout()->addWidget(evidenceLine({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Pick two or more"),
                                                          QStringLiteral("Select at least two numeric variables for the matrix."),
                                                          LineTint::orange},
                                                         matrix));
        }
        column->addWidget(matrix);
    }
    column->addStretch(1);  // spare height below the cards: a card's body would take a share of it
    scroll_->replaceContent(content);
}

// Follows the same signals as the results page, apart from survey and report changes, which affect
// nothing drawn here. It seeds the choices on being shown as well, again one event-loop turn
// later.
CorrelationSetup::CorrelationSetup(StudioState& state, QWidget* parent)
    : SetupPanel(QStringLiteral("Correlation"), parent), state_(state) {
    connect(&state_, &StudioState::correlationChanged, this, &CorrelationSetup::rebuild);
    connect(&state_, &StudioState::datasetChanged, this, &CorrelationSetup::rebuild);
    connect(this, &SetupPanel::shown, this, [this] {
        QPointer<CorrelationSetup> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->state_.corrSeed();
        });
    });
    rebuild();
}

void CorrelationSetup::rebuild() {
    const QStringList numeric = cvd::numericNames(state_);
    const CorrelationSetupModel model = presentCorrelationSetup(numeric, state_.corrX(), state_.corrY());
    // Clears the way for a new set of rows. Both branches below add to the body, and endBody()
    // must close it whichever one ran.
    beginBody();
    if (model.needFields) {
        body()->addWidget(evidenceLine({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Need two numeric fields"),
                                        QStringLiteral("Confirm numeric variables in Variable Roles."), LineTint::orange},
                                       bodyWidget()));
    } else {
        StudioState* state = &state_;
        // Builds one picker tied to one member of CorrelationChoices, given as a pointer to
        // member, so the three pickers share a single handler. The helper may capture locals by
        // reference because it is only called within this function.
        auto picker = [&](const QString& caption, const QString& name, const QStringList& labels, const QStringList& values,
                          const QString& current, QString CorrelationChoices::*field) {
            VariablePicker* combo = addPicker(caption, name);
            combo->setObjectName(name);
            combo->setEntries(labels, values, current);
            // This handler outlives the rebuild, so it copies the state pointer and the field. It
            // overwrites just that field: choosing a second variable leaves the first variable and
            // the control as they were.
            connect(combo, &VariablePicker::chosen, this, [state, field](const QString& value) {
                state->correlation.edit([&](CorrelationChoices& choices) { choices.*field = value; });
            });
        };
        picker(QStringLiteral("FIRST VARIABLE"), QStringLiteral("corrX"), model.variables, model.variables, state_.corrX(),
               &CorrelationChoices::corrX);
        picker(QStringLiteral("SECOND VARIABLE"), QStringLiteral("corrY"), model.variables, model.variables, state_.corrY(),
               &CorrelationChoices::corrY);
        // Labels and values are parallel lists matched by index. "None" at index 0 pairs with an
        // empty string, which is what gets stored as the control, and each real option sits one
        // place further down in both lists. Anything added to one must be added to the other at
        // the same position.
        QStringList controlLabels{QStringLiteral("None")};
        QStringList controlValues{QString()};
        controlLabels += model.controlOptions;
        controlValues += model.controlOptions;
        picker(QStringLiteral("CONTROL FOR (PARTIAL)"), QStringLiteral("corrControl"), controlLabels, controlValues,
               state_.corrControl(), &CorrelationChoices::corrControl);
        addNote(QStringLiteral("Correlation updates live as you change fields."));
    }
    endBody();
}

}  // namespace zentra
