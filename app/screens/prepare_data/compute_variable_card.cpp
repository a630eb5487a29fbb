#include "app/screens/prepare_data/compute_variable_card.h"

#include "app/kit/cards.h"
#include "app/kit/filterable_check_list.h"
#include "app/kit/palette.h"
#include "app/kit/setup_form.h"
#include "app/kit/tab_order.h"
#include "app/kit/wrap_row.h"
#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/studio_state.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

ComputeVariableCard::ComputeVariableCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("computeVariableCard"));
    auto* outer = prepColumn(this, 0);
    card_ = prepWrapTitle(new StudioCard(QStringLiteral("Compute variable"), QStringLiteral("Sum / mean / count / combine"), this));
    outer->addWidget(card_);
    emptyNote_ = new EvidenceLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric variables"),
                                  QStringLiteral("Import numeric columns first."), fixedColor(Palette::cautionOrange()),
                                  std::nullopt, card_);
    card_->bodyLayout()->addWidget(emptyNote_);

    editor_ = prepFace(card_);
    auto* stack = prepColumn(editor_, 14);
    kind_ = new SegmentedChoice({QStringLiteral("Aggregate items"), QStringLiteral("Combine two")}, false, editor_);
    kind_->setMaximumWidth(320);
    stack->addWidget(kind_);
    connect(kind_, &SegmentedChoice::chosen, this, [this](int id) {
        state_.cvKind.set(id == 1 ? QStringLiteral("pair") : QStringLiteral("aggregate"));
    });

    // Pair: A, operation, B.
    pairRow_ = new WrapRow(10, editor_);
    auto* pairWrap = static_cast<WrapRow*>(pairRow_);
    varA_ = prepPicker(editor_);
    varA_->setObjectName(QStringLiteral("cvVarA"));
    pairOp_ = prepPicker(editor_);
    pairOp_->setObjectName(QStringLiteral("cvPairOp"));
    for (const PairOp op : allPairOps) pairOp_->addItem(prepFromView(displayName(op)), prepFromView(rawValue(op)));
    varB_ = prepPicker(editor_);
    varB_->setObjectName(QStringLiteral("cvVarB"));
    const std::pair<const char*, QComboBox*> pairPickers[] = {{"VARIABLE A", varA_}, {"OPERATION", pairOp_}, {"VARIABLE B", varB_}};
    for (const auto& [label, combo] : pairPickers) {
        combo->setMinimumWidth(150);
        pairWrap->add(SetupForm::field(QString::fromLatin1(label), combo, pairRow_));
    }
    connect(varA_, &QComboBox::activated, this, [this](int i) { state_.cvVarA.set(varA_->itemData(i).toString()); });
    connect(varB_, &QComboBox::activated, this, [this](int i) { state_.cvVarB.set(varB_->itemData(i).toString()); });
    connect(pairOp_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(allPairOps.size())) state_.cvPairOp.set(allPairOps[static_cast<std::size_t>(i)]);
    });
    stack->addWidget(pairRow_);

    // Aggregate: the operation beside the items, then the completion slider.
    aggregateRows_ = prepFace(editor_);
    auto* aggregateStack = prepColumn(aggregateRows_, 14);
    auto* topRow = new WrapRow(14, aggregateRows_);
    topRow->setTopAligned(true);
    aggOp_ = prepPicker(aggregateRows_);
    aggOp_->setObjectName(QStringLiteral("cvAggOp"));
    aggOp_->setFixedWidth(200);
    for (const AggregateOp op : allAggregateOps) aggOp_->addItem(prepFromView(displayName(op)), prepFromView(rawValue(op)));
    connect(aggOp_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(allAggregateOps.size())) {
            state_.cvAggOp.set(allAggregateOps[static_cast<std::size_t>(i)]);
        }
    });
    topRow->add(SetupForm::field(QStringLiteral("AGGREGATE"), aggOp_, topRow));
    auto* itemsBox = new QWidget(topRow);
    itemsBox->setMinimumWidth(260);
    itemsBox->setMaximumWidth(420);
    auto* itemsColumn = prepColumn(itemsBox, 5);
    itemsColumn->addWidget(SetupForm::caption(QStringLiteral("ITEMS"), itemsBox));
    // A long list scrolls inside the card rather than stretching it.
    auto* itemsScroll = new QScrollArea(itemsBox);
    itemsScroll->setObjectName(QStringLiteral("cvItemsScroll"));
    itemsScroll->setFrameShape(QFrame::NoFrame);
    itemsScroll->setWidgetResizable(true);
    itemsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    itemsScroll->viewport()->setAutoFillBackground(false);
    itemsScroll->setMaximumHeight(260);
    auto* itemsHost = new QWidget;
    itemsHost->setAutoFillBackground(false);
    itemsHolder_ = prepColumn(itemsHost, 0);
    itemsScroll->setWidget(itemsHost);
    itemsColumn->addWidget(itemsScroll);
    itemsScroll_ = itemsScroll;
    topRow->add(itemsBox);
    aggregateStack->addWidget(topRow);

    auto* completionRow = new QHBoxLayout;
    completionRow->setSpacing(8);
    auto* completionLabel = prepParagraph(QStringLiteral("Minimum item completion"), 13, aggregateRows_);
    completionLabel->setWordWrap(false);
    completionRow->addWidget(completionLabel);
    completion_ = new QSlider(Qt::Horizontal, aggregateRows_);
    completion_->setObjectName(QStringLiteral("cvMinCompletion"));
    completion_->setRange(0, 20);
    // 180 wide where there is room; a little narrower in a narrow window rather than widening it.
    completion_->setMinimumWidth(120);
    completion_->setMaximumWidth(180);
    completion_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(completion_, &QSlider::valueChanged, this, [this](int position) { state_.cvMinCompletion.set(prepSliderShare(position)); });
    completionRow->addWidget(completion_);
    completionText_ = new QLabel(aggregateRows_);
    completionText_->setFont(kitFont(13));
    completionText_->setFixedWidth(42);
    completionText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    completionRow->addWidget(completionText_);
    completionRow->addStretch(1);
    aggregateStack->addLayout(completionRow);
    stack->addWidget(aggregateRows_);

    auto* nameRow = new WrapRow(10, editor_);
    name_ = prepTextField(QStringLiteral("New variable name"), 200, nameRow);
    name_->setObjectName(QStringLiteral("cvName"));
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.cvName.set(text); });
    nameRow->add(name_);
    create_ = prepProminent(QStringLiteral("Create variable"), QStringLiteral("plus.square.on.square"), nameRow);
    create_->setObjectName(QStringLiteral("cvCreate"));
    connect(create_, &QPushButton::clicked, this, [this] { state_.runCompute(); });
    nameRow->add(create_);
    stack->addWidget(nameRow);

    verdict_ = new LineSlot(editor_);
    stack->addWidget(verdict_);
    undo_ = prepUndoButton(editor_);
    connect(undo_, &QPushButton::clicked, this, [this] { state_.undoLastDataChange(); });
    stack->addWidget(undo_, 0, Qt::AlignLeft);
    card_->bodyLayout()->addWidget(editor_);
    dataChanged();
}

void ComputeVariableCard::dataChanged() {
    model_ = PrepareDataPresenter::computeCard(state_);
    if (items_) {
        items_->hide();
        items_->deleteLater();
    }
    items_ = new FilterableCheckList(
        model_.numericVariables, [this] { return state_.cvSources(); },
        [this](const QSet<QString>& names) { state_.cvSources.set(names); }, false, 10, {}, itemsHolder_->parentWidget());
    items_->setObjectName(QStringLiteral("cvItems"));
    itemsHolder_->addWidget(items_);
    itemsScroll_->setFixedHeight(std::min(260, items_->sizeHint().height() + 4));
    sync();
    // The fresh list would otherwise be reached last by Tab, after the card's other fields.
    TabOrder::follow(this);
}

void ComputeVariableCard::sync() {
    model_ = PrepareDataPresenter::computeCard(state_);
    emptyNote_->setVisible(model_.empty);
    editor_->setVisible(!model_.empty);
    if (model_.empty) return;
    kind_->setCurrent(model_.pair ? 1 : 0);
    pairRow_->setVisible(model_.pair);
    aggregateRows_->setVisible(!model_.pair);
    prepSetNameItems(varA_, model_.numericNames, state_.cvVarA());
    prepSetNameItems(varB_, model_.numericNames, state_.cvVarB());
    {
        const QSignalBlocker blocker(pairOp_);
        pairOp_->setCurrentIndex(static_cast<int>(std::find(allPairOps.begin(), allPairOps.end(), state_.cvPairOp()) - allPairOps.begin()));
    }
    {
        const QSignalBlocker blocker(aggOp_);
        aggOp_->setCurrentIndex(
            static_cast<int>(std::find(allAggregateOps.begin(), allAggregateOps.end(), state_.cvAggOp()) - allAggregateOps.begin()));
    }
    if (items_) items_->refresh();
    {
        const QSignalBlocker blocker(completion_);
        completion_->setValue(prepSliderPosition(state_.cvMinCompletion()));
    }
    completionText_->setText(model_.completionText);
    prepSetTextKeepingCursor(name_, state_.cvName());
    verdict_->setLine(model_.verdict);
    prepShowUndo(undo_, model_.undoText);
}

}  // namespace zentra
