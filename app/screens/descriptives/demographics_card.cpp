/*
 * Draws tick boxes for the categorical variables and a group-by picker, and rebuilds the whole
 * body when the data set, the ticked names or the group change. Clicks write to the window's state
 * alone; the state's signal leads back to rebuild(), which presents a fresh model, builds a new
 * body from it and swaps it for the old one. Showing the card with nothing ticked seeds a
 * selection through the same route. A resize rebuilds when the grid's column count would change.
 */
#include "app/screens/descriptives/demographics_card.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/tab_order.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/screens/shared/role_widgets.h"
#include "app/state/studio_state.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <tuple>

namespace zentra {

namespace {

// One list serves the seed, the model and the group picker, so a name offered in one is known to
// the others. It follows the order in which the state returns its variables.
QStringList offeredNames(const StudioState& state) {
    QStringList names;
    for (const DataVariable& variable : state.anovaGroupingVariables()) names << QString::fromStdString(variable.name);
    return names;
}

QLabel* smallCaps(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(11, QFont::Bold));
    setTertiaryText(label);
    return label;
}

}  // namespace

DemographicsCard::DemographicsCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("demographicsCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new StudioCard(QStringLiteral("Demographics table"), QStringLiteral("APA frequencies"), this);
    outer->addWidget(card_);
    body_ = new QWidget(card_);
    card_->bodyLayout()->addWidget(body_);
    connect(&state_, &StudioState::datasetChanged, this, &DemographicsCard::rebuild);
    // The screen-state signal fires for every screen's fields: rebuild only when ours moved.
    using Inputs = std::tuple<QSet<QString>, QString>;
    // Held by a shared pointer because the lambda's own captures are const, while the pair must be
    // updated between calls. It starts from the values that the rebuild() at the end of the
    // constructor draws.
    auto last = std::make_shared<Inputs>(state_.demoVars(), state_.demoGroup());
    connect(&state_, &StudioState::demographicsChanged, this, [this, last] {
        Inputs now{state_.demoVars(), state_.demoGroup()};
        if (now == *last) return;
        *last = std::move(now);
        rebuild();
    });
    rebuild();
}

// The number of cells of 150 px with 6 px gaps that fit. n cells have n - 1 gaps, so one gap is
// added to the room before dividing: a width of 500 leaves 468, and 474 / 156 gives 3 columns. The
// result stays between 1 and 8; a card without a width yet gets 4.
int DemographicsCard::columnsForWidth(int width) {
    constexpr int cell = 150;
    constexpr int spacing = 6;
    if (width <= 0) return 4;
    const int room = width - 2 * 16;  // the card's inner padding
    return std::clamp((room + spacing) / (cell + spacing), 1, 8);
}

void DemographicsCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Most resize steps leave the count as it is and cost nothing. The grey line shown without
    // categorical fields has no grid, and columns_ is not updated for it, so it is left out of the
    // comparison.
    if (model_.hasCategorical && columnsForWidth(width()) != columns_) rebuild();
}

void DemographicsCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Setting the seed makes the state announce a change, which draws the ticks. An empty seed is
    // not written, and names already ticked are left alone.
    if (state_.demoVars().isEmpty()) {
        const QSet<QString> seeded = DemographicsPresenter::seed({}, offeredNames(state_));
        if (!seeded.isEmpty()) state_.demoVars.set(seeded);
    }
}

void DemographicsCard::rebuild() {
    const QStringList offered = offeredNames(state_);
    // Presented before any widget is made: the branches below and resizeEvent() both read model_.
    model_ = DemographicsPresenter::present(state_.dataset(), offered, state_.demoVars(), state_.demoGroup());

    auto* fresh = new QWidget(card_);
    auto* column = new QVBoxLayout(fresh);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!model_.hasCategorical) {
        // Grey: an absent input, not a finding.
        column->addWidget(new EvidenceLine(QStringLiteral("info.circle"), QStringLiteral("No categorical fields"),
                                           QStringLiteral("Demographic tables summarize categorical variables."),
                                           fixedColor(QColor(142, 142, 147)), std::nullopt, fresh));
    } else {
        column->addWidget(smallCaps(QStringLiteral("CHARACTERISTICS"), fresh));
        // A plain grid whose column count follows the card's width (see resizeEvent): its
        // height is then always what the layout gives it.
        columns_ = columnsForWidth(width());
        auto* grid = new QWidget(fresh);
        grid->setObjectName(QStringLiteral("characteristics"));
        auto* cells = new QGridLayout(grid);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setHorizontalSpacing(6);
        cells->setVerticalSpacing(6);
        for (int c = 0; c < columns_; ++c) cells->setColumnStretch(c, 1);
        int at = 0;
        for (const QString& name : model_.choices) {
            const bool selected = state_.demoVars().contains(name);
            auto* toggle = new QToolButton(grid);
            toggle->setObjectName(QStringLiteral("characteristic_") + name);
            toggle->setAutoRaise(true);
            toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            toggle->setText(name);
            toggle->setCheckable(true);
            toggle->setChecked(selected);
            const QColor tint = Palette::tickText(selected, this);
            toggle->setIcon(tickBoxIcon(selected, this));
            toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; text-align: left; }").arg(tint.name()));
            // The name's length must not set the column's width: with Ignored, the equal stretches
            // share the card's width between the columns.
            toggle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            connect(toggle, &QToolButton::clicked, this, [this, name] {
                // remove() tells whether the name was in the set, so one edit either unticks or
                // ticks it. The button is redrawn from the state, not from its own checked flag.
                state_.demoVars.edit([&](QSet<QString>& chosen) {
                    if (!chosen.remove(name)) chosen.insert(name);
                });
            });
            // Fills row by row: with 3 columns the fifth toggle (at = 4) lands in row 1, column 1.
            cells->addWidget(toggle, at / columns_, at % columns_);
            ++at;
        }
        column->addWidget(grid);
        auto* groupRow = new QHBoxLayout;
        groupRow->setSpacing(8);
        groupRow->addWidget(smallCaps(QStringLiteral("GROUP BY"), fresh));
        auto* picker = new NameComboBox(fresh);
        picker->setObjectName(QStringLiteral("demographicsGroupPicker"));
        picker->setMaximumWidth(240);
        fillNamePicker(picker, QStringLiteral("Full sample only"), offered, state_.demoGroup());
        // activated comes from a user's pick and not from filling the picker, so a rebuild never
        // writes the group back.
        connect(picker, &QComboBox::activated, this,
                [this, picker](int index) { state_.demoGroup.set(pickedName(picker, index)); });
        groupRow->addWidget(picker);
        groupRow->addStretch(1);
        column->addLayout(groupRow);
        // A line asking for a pick takes precedence over the finding's actions; with neither, the
        // card ends at the picker.
        if (model_.pickLine) column->addWidget(evidenceLine(*model_.pickLine, fresh));
        else if (model_.item) column->addWidget(findingActions(state_, *model_.item, fresh));
    }
    delete card_->bodyLayout()->replaceWidget(body_, fresh);  // the old item is ours to delete
    // The old body may hold the control whose click led here: out of the card now, deleted
    // once control is back in the event loop.
    body_->hide();
    // Without a parent the old controls are no longer found under the card, where the new ones
    // carry the same object names.
    body_->setParent(nullptr);
    body_->deleteLater();
    body_ = fresh;
    // The fresh body's controls would otherwise be reached last by Tab.
    TabOrder::follow(this);
}

}  // namespace zentra
