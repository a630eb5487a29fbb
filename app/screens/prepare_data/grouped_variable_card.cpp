#include "app/screens/prepare_data/grouped_variable_card.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/setup_form.h"
#include "app/kit/wrap_row.h"
#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/studio_state.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

GroupedVariableCard::GroupedVariableCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("groupedVariableCard"));
    auto* outer = prepColumn(this, 0);
    auto* card = prepWrapTitle(new StudioCard(QStringLiteral("Create grouped variable from a numeric field"),
                                              QStringLiteral("ANOVA grouping"), this));
    outer->addWidget(card);
    empty_ = new EmptyStateView(QStringLiteral("chart.bar.xaxis"), QStringLiteral("No numeric variable to group"),
                                QStringLiteral("Grouped variables can be created from numeric fields such as age, tenure, "
                                               "score, or performance."),
                                fixedColor(Palette::cautionOrange()), card);
    card->bodyLayout()->addWidget(empty_);

    editor_ = prepFace(card);
    auto* stack = prepColumn(editor_, 14);
    auto* first = new WrapRow(12, editor_);
    source_ = prepPicker(first);
    source_->setObjectName(QStringLiteral("binningSource"));
    source_->setAccessibleName(QStringLiteral("Source"));
    source_->setFixedWidth(260);
    connect(source_, &QComboBox::activated, this,
            [this](int i) { state_.selectedBinningVariableName.set(source_->itemData(i).toString()); });
    first->add(SetupForm::field(QStringLiteral("SOURCE"), source_, first));
    name_ = prepTextField(QStringLiteral("New group name"), 190, first);
    name_->setObjectName(QStringLiteral("binnedVariableName"));
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.binnedVariableName.set(text); });
    first->add(SetupForm::field(QStringLiteral("NEW GROUP NAME"), name_, first));
    method_ = prepPicker(first);
    method_->setObjectName(QStringLiteral("binningMethod"));
    method_->setAccessibleName(QStringLiteral("Grouping method"));
    method_->setFixedWidth(190);
    for (const BinningMethod m : allBinningMethods) method_->addItem(prepFromView(displayName(m)));
    connect(method_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(allBinningMethods.size())) {
            state_.binningMethod.set(allBinningMethods[static_cast<std::size_t>(i)]);
        }
    });
    first->add(SetupForm::field(QStringLiteral("GROUPING METHOD"), method_, first));
    stack->addWidget(first);

    auto* second = new WrapRow(12, editor_);
    groups_ = new QSpinBox(second);
    groups_->setObjectName(QStringLiteral("binningBinCount"));
    groups_->setRange(static_cast<int>(PrepareDataPresenter::minimumGroups), static_cast<int>(PrepareDataPresenter::maximumGroups));
    groups_->setSuffix(QStringLiteral(" groups"));
    groups_->setFont(kitFont(13, QFont::DemiBold));
    groups_->setFixedWidth(150);
    connect(groups_, &QSpinBox::valueChanged, this, [this](int n) { state_.binningBinCount.set(n); });
    second->add(groups_);
    create_ = prepProminent(QStringLiteral("Create grouped variable"), QStringLiteral("person.2"), second);
    create_->setObjectName(QStringLiteral("createGroupedVariable"));
    connect(create_, &QPushButton::clicked, this, [this] { state_.createBinnedVariable(); });
    second->add(create_);
    stack->addWidget(second);
    stack->addWidget(prepParagraph(
        QStringLiteral("Use this for variables like Age Group, Tenure Group, score tiers, or risk bands."), 13, editor_));
    auto* why = prepDrawnLine(PrepareDataPresenter::groupedCard(state_).why, editor_);
    why->setObjectName(QStringLiteral("whyThisMatters"));
    stack->addWidget(why);
    verdict_ = new LineSlot(editor_);
    stack->addWidget(verdict_);
    card->bodyLayout()->addWidget(editor_);
    sync();
}

void GroupedVariableCard::dataChanged() { sync(); }

void GroupedVariableCard::sync() {
    model_ = PrepareDataPresenter::groupedCard(state_);
    empty_->setVisible(model_.empty);
    editor_->setVisible(!model_.empty);
    if (model_.empty) return;
    prepSetComboItems(source_, model_.sources, model_.sources, model_.sourceIndex);
    prepSetTextKeepingCursor(name_, state_.binnedVariableName());
    {
        const QSignalBlocker blocker(method_);
        method_->setCurrentIndex(static_cast<int>(
            std::find(allBinningMethods.begin(), allBinningMethods.end(), state_.binningMethod()) - allBinningMethods.begin()));
        const QSignalBlocker stepper(groups_);
        groups_->setValue(static_cast<int>(model_.groups));
    }
    verdict_->setLine(model_.verdict);
}

}  // namespace zentra
