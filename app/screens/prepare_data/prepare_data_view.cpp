#include "app/screens/prepare_data/prepare_data_view.h"

#include "app/kit/cards.h"
#include "app/kit/filterable_check_list.h"
#include "app/kit/palette.h"
#include "app/kit/ruled_row.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/tab_order.h"
#include "app/state/studio_state.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zentra {

namespace {

QString prepFromView(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

QLabel* prepParagraph(const QString& text, int pixelSize, QWidget* parent, bool secondary = true) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(pixelSize));
    if (secondary) setSecondaryText(label);
    return label;
}

QLabel* prepCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(11, QFont::Bold));
    setTertiaryText(label);
    return label;
}

// A caption above its control.
QWidget* prepCaptioned(const QString& text, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(prepCaption(text, box));
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

QVBoxLayout* prepColumn(QWidget* host, int spacing) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The filled brand button, greyed while disabled.
QPushButton* prepProminent(const QString& text, const QString& symbol, QWidget* parent) {
    QPushButton* button = actionButton(text, symbol, true, parent);
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral(" QPushButton:disabled { background: #9aa3ad; border-color: #9aa3ad; color: #eef0f3; }"));
    return button;
}

QPushButton* prepBordered(const QString& text, const QString& symbol, QWidget* parent) {
    return actionButton(text, symbol, false, parent);
}

QPushButton* prepUndoButton(QWidget* parent) {
    QPushButton* button = prepBordered(QString(), QStringLiteral("arrow.uturn.backward"), parent);
    button->setObjectName(QStringLiteral("undoButton"));
    button->setFont(kitFont(12));
    button->hide();
    return button;
}

void prepShowUndo(QPushButton* button, const std::optional<QString>& text) {
    if (text) button->setText(*text);
    button->setVisible(text.has_value());
}

// A segmented choice: checkable buttons side by side, exactly one checked.
QWidget* prepSegments(const QStringList& labels, QButtonGroup*& group, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group = new QButtonGroup(host);
    group->setExclusive(true);
    const QColor blue = Palette::veritraceBlue();
    const QColor line = Palette::studioLine(Palette::appearanceOf(parent));
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i], host);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(kitFont(12, QFont::DemiBold));
        const QString radius = i == 0 ? QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;")
                               : i == labels.size() - 1
                                   ? QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;")
                                   : QString();
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; padding: 5px 12px; %2 }"
                                             " QPushButton:checked { background: %3; color: white; border-color: %3; }")
                                  .arg(line.name(QColor::HexArgb), radius, blue.name()));
        group->addButton(button, i);
        row->addWidget(button);
    }
    row->addStretch(1);
    return host;
}

void prepSetComboItems(QComboBox* combo, const QStringList& texts, const QStringList& values, int current) {
    const QSignalBlocker blocker(combo);
    bool same = combo->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i) {
        same = combo->itemText(i) == texts[i] && combo->itemData(i).toString() == values[i];
    }
    if (!same) {
        combo->clear();
        for (int i = 0; i < texts.size(); ++i) combo->addItem(texts[i], values[i]);
    }
    combo->setCurrentIndex(current);
}

// A picker of names; a stored name that is not among them shows as no selection.
void prepSetNameItems(QComboBox* combo, const QStringList& names, const QString& current) {
    prepSetComboItems(combo, names, names, static_cast<int>(names.indexOf(current)));
}

QComboBox* prepPicker(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    return combo;
}

void prepSetTextKeepingCursor(QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
}

QLineEdit* prepTextField(const QString& placeholder, int minimumWidth, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMinimumWidth(minimumWidth);
    field->setClearButtonEnabled(false);
    return field;
}

// The body of a card with a hidden face to switch to.
QWidget* prepFace(QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setAutoFillBackground(false);
    return widget;
}

// A long card title wraps in a narrow window instead of widening the page.
StudioCard* prepWrapTitle(StudioCard* card) {
    if (auto* title = card->findChild<QLabel*>(QStringLiteral("cardTitle"))) {
        title->setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        title->setSizePolicy(policy);
        // It takes the room beside the tag, and wraps only when there is none left.
        if (auto* row = qobject_cast<QBoxLayout*>(title->parentWidget()->layout())) row->setStretchFactor(title, 10);
    }
    // The tag capsule keeps its own height beside a title on two lines.
    if (QLabel* tag = card->tagLabel()) tag->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return card;
}

QColor prepSecondaryTint(const QWidget* widget) { return widget->palette().color(QPalette::PlaceholderText); }

EvidenceLine* prepDrawnLine(const LineText& text, QWidget* parent) {
    auto* line = evidenceLine(text, parent);
    line->setObjectName(QStringLiteral("outcomeLine"));
    return line;
}

// The share slider works in steps of 0.05: position k is k x 0.05.
int prepSliderPosition(double share) { return static_cast<int>(std::lround(share * 20.0)); }
double prepSliderShare(int position) { return position / 20.0; }

}  // namespace

// ---- LineSlot ----

LineSlot::LineSlot(QWidget* parent) : QWidget(parent) {
    prepColumn(this, 0);
    hide();
}

void LineSlot::setLine(const std::optional<LineText>& line) {
    if (line == line_ && (current_ != nullptr) == line.has_value()) return;
    line_ = line;
    if (current_) {
        current_->hide();
        current_->deleteLater();
        current_ = nullptr;
    }
    if (line) {
        current_ = prepDrawnLine(*line, this);
        layout()->addWidget(current_);
    }
    setVisible(line.has_value());
}

// ---- Compute card ----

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
    QWidget* kind = prepSegments({QStringLiteral("Aggregate items"), QStringLiteral("Combine two")}, kind_, editor_);
    kind->setMaximumWidth(320);
    stack->addWidget(kind);
    connect(kind_, &QButtonGroup::idClicked, this, [this](int id) {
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
        pairWrap->add(prepCaptioned(QString::fromLatin1(label), combo, pairRow_));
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
    topRow->add(prepCaptioned(QStringLiteral("AGGREGATE"), aggOp_, topRow));
    auto* itemsBox = new QWidget(topRow);
    itemsBox->setMinimumWidth(260);
    itemsBox->setMaximumWidth(420);
    auto* itemsColumn = prepColumn(itemsBox, 5);
    itemsColumn->addWidget(prepCaption(QStringLiteral("ITEMS"), itemsBox));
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
    {
        const QSignalBlocker blocker(kind_);
        kind_->button(model_.pair ? 1 : 0)->setChecked(true);
    }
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

// ---- Rename or delete card ----

ManageVariableCard::ManageVariableCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("manageVariableCard"));
    auto* outer = prepColumn(this, 0);
    auto* card = prepWrapTitle(new StudioCard(QStringLiteral("Rename or delete variable"), QStringLiteral("Fix names · remove columns"), this));
    outer->addWidget(card);
    card->bodyLayout()->setSpacing(14);
    card->bodyLayout()->addWidget(
        prepParagraph(QStringLiteral("Renames a variable everywhere it appears, or removes it from the working dataset, including "
                                 "ones created here in error. The imported file on disk is not changed."),
                  13, card));
    auto* row = new WrapRow(10, card);
    picker_ = prepPicker(row);
    picker_->setObjectName(QStringLiteral("dvName"));
    picker_->setMinimumWidth(180);
    picker_->setMaximumWidth(320);
    connect(picker_, &QComboBox::activated, this, [this](int i) { state_.dvName.set(picker_->itemData(i).toString()); });
    row->add(picker_);
    newName_ = prepTextField(QStringLiteral("New name"), 180, row);
    newName_->setObjectName(QStringLiteral("dvNewName"));
    connect(newName_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.dvNewName.set(text); });
    // Return renames as the button does, without its enabling test: the state answers.
    connect(newName_, &QLineEdit::returnPressed, this, [this] { state_.renameVariable(state_.dvName(), state_.dvNewName()); });
    row->add(newName_);
    rename_ = prepBordered(QStringLiteral("Rename"), QStringLiteral("pencil.line"), row);
    rename_->setObjectName(QStringLiteral("dvRename"));
    connect(rename_, &QPushButton::clicked, this, [this] { state_.renameVariable(state_.dvName(), state_.dvNewName()); });
    row->add(rename_);
    delete_ = prepBordered(QStringLiteral("Delete"), QStringLiteral("trash"), row);
    delete_->setObjectName(QStringLiteral("dvDelete"));
    delete_->setIcon(symbolIcon(QStringLiteral("trash"), Palette::violationRed()));
    delete_->setStyleSheet(delete_->styleSheet() + QStringLiteral(" QPushButton { color: %1; } QPushButton:disabled { color: gray; }")
                                                       .arg(Palette::violationRed().name()));
    // No confirmation: the undo button is the way back.
    connect(delete_, &QPushButton::clicked, this, [this] { state_.deleteVariable(state_.dvName()); });
    row->add(delete_);
    card->bodyLayout()->addWidget(row);
    banner_ = new LineSlot(card);
    card->bodyLayout()->addWidget(banner_);
    undo_ = prepUndoButton(card);
    connect(undo_, &QPushButton::clicked, this, [this] { state_.undoLastDataChange(); });
    card->bodyLayout()->addWidget(undo_, 0, Qt::AlignLeft);
    sync();
}

void ManageVariableCard::sync() {
    model_ = PrepareDataPresenter::manageCard(state_);
    QStringList values = model_.options;
    values[0] = QString();
    prepSetComboItems(picker_, model_.options, values, model_.currentIndex);
    prepSetTextKeepingCursor(newName_, state_.dvNewName());
    rename_->setEnabled(model_.renameEnabled);
    delete_->setEnabled(model_.deleteEnabled);
    banner_->setLine(model_.banner);
    prepShowUndo(undo_, model_.undoText);
}

// ---- Recode card ----

RecodeVariableCard::RecodeVariableCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("recodeVariableCard"));
    auto* outer = prepColumn(this, 0);
    auto* card = prepWrapTitle(new StudioCard(QStringLiteral("Recode / Collapse"), QStringLiteral("Value map · range · reverse"), this));
    outer->addWidget(card);
    emptyNote_ = new EvidenceLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric variables"),
                                  QStringLiteral("Import numeric columns first."), fixedColor(Palette::cautionOrange()),
                                  std::nullopt, card);
    card->bodyLayout()->addWidget(emptyNote_);
    editor_ = prepFace(card);
    auto* stack = prepColumn(editor_, 14);

    auto* top = new WrapRow(10, editor_);
    source_ = prepPicker(top);
    source_->setObjectName(QStringLiteral("rcSource"));
    source_->setMinimumWidth(200);
    connect(source_, &QComboBox::activated, this, [this](int i) { state_.setRcSource(source_->itemData(i).toString()); });
    top->add(prepCaptioned(QStringLiteral("SOURCE"), source_, top));
    QWidget* modes = prepSegments({QStringLiteral("Value map"), QStringLiteral("Range"), QStringLiteral("Reverse")}, mode_, top);
    connect(mode_, &QButtonGroup::idClicked, this, [this](int id) {
        static const QString raw[] = {QStringLiteral("value"), QStringLiteral("range"), QStringLiteral("reverse")};
        state_.rcMode.set(raw[std::clamp(id, 0, 2)]);
    });
    top->add(prepCaptioned(QStringLiteral("MODE"), modes, top));
    stack->addWidget(top);

    // Value editor.
    valueEditor_ = prepFace(editor_);
    auto* valueStack = prepColumn(valueEditor_, 6);
    auto* valueHeads = new QHBoxLayout;
    auto* oldHead = prepCaption(QStringLiteral("OLD VALUE(S)"), valueEditor_);
    oldHead->setFixedWidth(200);
    auto* newHead = prepCaption(QStringLiteral("NEW VALUE"), valueEditor_);
    newHead->setFixedWidth(140);
    valueHeads->addWidget(oldHead);
    valueHeads->addWidget(newHead);
    valueHeads->addStretch(1);
    valueStack->addLayout(valueHeads);
    auto* valueRowsHost = new QWidget(valueEditor_);
    valueRowsLayout_ = prepColumn(valueRowsHost, 6);
    valueStack->addWidget(valueRowsHost);
    auto* addRule = new QToolButton(valueEditor_);
    addRule->setObjectName(QStringLiteral("addRule"));
    addRule->setText(QStringLiteral("Add rule"));
    addRule->setIcon(symbolIcon(QStringLiteral("plus.circle"), Palette::veritraceBlue()));
    addRule->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addRule->setAutoRaise(true);
    addRule->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(Palette::veritraceBlue().name()));
    connect(addRule, &QToolButton::clicked, this, [this] {
        valueRows_.push_back({});
        rebuildValueRows();
    });
    valueStack->addWidget(addRule, 0, Qt::AlignLeft);
    stack->addWidget(valueEditor_);

    // Range editor.
    rangeEditor_ = prepFace(editor_);
    auto* rangeStack = prepColumn(rangeEditor_, 6);
    auto* rangeHeads = new QHBoxLayout;
    for (auto [text, width] : {std::pair{"LOWER", 110}, {"UPPER", 110}, {"NEW VALUE", 140}}) {
        auto* head = prepCaption(QString::fromLatin1(text), rangeEditor_);
        head->setFixedWidth(width);
        rangeHeads->addWidget(head);
    }
    rangeHeads->addStretch(1);
    rangeStack->addLayout(rangeHeads);
    auto* rangeRowsHost = new QWidget(rangeEditor_);
    rangeRowsLayout_ = prepColumn(rangeRowsHost, 6);
    rangeStack->addWidget(rangeRowsHost);
    auto* addBand = new QToolButton(rangeEditor_);
    addBand->setObjectName(QStringLiteral("addBand"));
    addBand->setText(QStringLiteral("Add band"));
    addBand->setIcon(symbolIcon(QStringLiteral("plus.circle"), Palette::veritraceBlue()));
    addBand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addBand->setAutoRaise(true);
    addBand->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(Palette::veritraceBlue().name()));
    connect(addBand, &QToolButton::clicked, this, [this] {
        rangeRows_.push_back({});
        rebuildRangeRows();
    });
    rangeStack->addWidget(addBand, 0, Qt::AlignLeft);
    rangeStack->addWidget(prepParagraph(
        QStringLiteral("Bands are inclusive on both ends. Unmatched values follow the copy/missing toggle below."), 12,
        rangeEditor_));
    stack->addWidget(rangeEditor_);

    // Reverse editor.
    reverseEditor_ = new WrapRow(14, editor_);
    auto* reverseWrap = static_cast<WrapRow*>(reverseEditor_);
    const auto stepper = [&](const QString& name) {
        auto* spin = new QSpinBox(reverseEditor_);
        spin->setObjectName(name);
        spin->setRange(-100, 100);
        spin->setFixedWidth(140);
        return spin;
    };
    reverseMin_ = stepper(QStringLiteral("rcReverseMin"));
    reverseMax_ = stepper(QStringLiteral("rcReverseMax"));
    connect(reverseMin_, &QSpinBox::valueChanged, this, [this](int v) { state_.rcReverseMin.set(v); });
    connect(reverseMax_, &QSpinBox::valueChanged, this, [this](int v) { state_.rcReverseMax.set(v); });
    reverseWrap->add(prepCaptioned(QStringLiteral("SCALE MIN"), reverseMin_, reverseEditor_));
    reverseWrap->add(prepCaptioned(QStringLiteral("SCALE MAX"), reverseMax_, reverseEditor_));
    auto* reverseNote = prepParagraph(QStringLiteral("new = (min + max) \u2212 value; out-of-range becomes missing."), 12, reverseEditor_);
    reverseNote->setWordWrap(false);
    reverseWrap->add(reverseNote);
    stack->addWidget(reverseEditor_);

    copyUnmatched_ = new QCheckBox(QStringLiteral("Copy unmatched values (off = set them missing)"), editor_);
    copyUnmatched_->setObjectName(QStringLiteral("rcCopyUnmatched"));
    connect(copyUnmatched_, &QCheckBox::toggled, this, [this](bool on) { state_.rcCopyUnmatched.set(on); });
    stack->addWidget(copyUnmatched_);

    auto* output = new WrapRow(10, editor_);
    replace_ = new QCheckBox(QStringLiteral("Replace original"), output);
    replace_->setObjectName(QStringLiteral("rcReplace"));
    connect(replace_, &QCheckBox::toggled, this, [this](bool on) { state_.rcReplace.set(on); });
    output->add(replace_);
    name_ = prepTextField(QStringLiteral("New variable name"), 200, output);
    name_->setObjectName(QStringLiteral("rcName"));
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.rcName.set(text); });
    output->add(name_);
    applyButton_ = prepProminent(QStringLiteral("Apply recode"), QStringLiteral("arrow.triangle.2.circlepath"), output);
    applyButton_->setObjectName(QStringLiteral("rcApply"));
    connect(applyButton_, &QPushButton::clicked, this, [this] { apply(); });
    output->add(applyButton_);
    stack->addWidget(output);

    banner_ = new LineSlot(editor_);
    stack->addWidget(banner_);
    undo_ = prepUndoButton(editor_);
    connect(undo_, &QPushButton::clicked, this, [this] { state_.undoLastDataChange(); });
    stack->addWidget(undo_, 0, Qt::AlignLeft);
    stack->addWidget(prepParagraph(QStringLiteral("Leave the new value blank to recode those cases to missing. Example collapse 5 "
                                              "to 3: rows 1,2 to 1 \u00b7 3 to 2 \u00b7 4,5 to 3."),
                               12, editor_));
    card->bodyLayout()->addWidget(editor_);
    rebuildValueRows();
    rebuildRangeRows();
    sync();
}

namespace {

QToolButton* prepRemoveRowButton(const QString& accessibleName, QWidget* parent) {
    auto* remove = new QToolButton(parent);
    remove->setIcon(symbolIcon(QStringLiteral("minus.circle"), prepSecondaryTint(parent)));
    remove->setAutoRaise(true);
    remove->setAccessibleName(accessibleName);
    remove->setToolTip(accessibleName);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    return remove;
}

void prepClearRows(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// A typed field of a rule row that can shrink in a narrow card.
QLineEdit* prepRuleField(const QString& placeholder, int width, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMaximumWidth(width);
    field->setMinimumWidth(std::min(width, 70));
    return field;
}

}  // namespace

void RecodeVariableCard::rebuildValueRows() {
    prepClearRows(valueRowsLayout_);
    QWidget* host = valueRowsLayout_->parentWidget();
    for (std::size_t i = 0; i < valueRows_.size(); ++i) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("valueRow_%1").arg(i));
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(8);
        auto* src = prepRuleField(QStringLiteral("1, 2"), 200, row);
        src->setObjectName(QStringLiteral("src"));
        src->setText(valueRows_[i].src);
        auto* out = prepRuleField(QStringLiteral("blank = missing"), 140, row);
        out->setObjectName(QStringLiteral("out"));
        out->setText(valueRows_[i].out);
        connect(src, &QLineEdit::textEdited, this, [this, i](const QString& t) { valueRows_[i].src = t; });
        connect(out, &QLineEdit::textEdited, this, [this, i](const QString& t) { valueRows_[i].out = t; });
        auto* remove = prepRemoveRowButton(QStringLiteral("Remove this recode rule"), row);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            valueRows_.erase(valueRows_.begin() + static_cast<std::ptrdiff_t>(i));
            rebuildValueRows();
        });
        cells->addWidget(src, 200);
        cells->addWidget(out, 140);
        cells->addWidget(remove);
        cells->addStretch(1);
        valueRowsLayout_->addWidget(row);
    }
    // The fresh rows would otherwise be reached last by Tab, after the card's buttons.
    TabOrder::follow(this);
}

void RecodeVariableCard::rebuildRangeRows() {
    prepClearRows(rangeRowsLayout_);
    QWidget* host = rangeRowsLayout_->parentWidget();
    for (std::size_t i = 0; i < rangeRows_.size(); ++i) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("rangeRow_%1").arg(i));
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(8);
        auto* lo = prepRuleField(QStringLiteral("0"), 110, row);
        lo->setObjectName(QStringLiteral("lo"));
        lo->setText(rangeRows_[i].lo);
        auto* hi = prepRuleField(QStringLiteral("17"), 110, row);
        hi->setObjectName(QStringLiteral("hi"));
        hi->setText(rangeRows_[i].hi);
        auto* out = prepRuleField(QStringLiteral("1"), 140, row);
        out->setObjectName(QStringLiteral("out"));
        out->setText(rangeRows_[i].out);
        connect(lo, &QLineEdit::textEdited, this, [this, i](const QString& t) { rangeRows_[i].lo = t; });
        connect(hi, &QLineEdit::textEdited, this, [this, i](const QString& t) { rangeRows_[i].hi = t; });
        connect(out, &QLineEdit::textEdited, this, [this, i](const QString& t) { rangeRows_[i].out = t; });
        auto* remove = prepRemoveRowButton(QStringLiteral("Remove this range band"), row);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            rangeRows_.erase(rangeRows_.begin() + static_cast<std::ptrdiff_t>(i));
            rebuildRangeRows();
        });
        cells->addWidget(lo, 110);
        cells->addWidget(hi, 110);
        cells->addWidget(out, 140);
        cells->addWidget(remove);
        cells->addStretch(1);
        rangeRowsLayout_->addWidget(row);
    }
    // The fresh rows would otherwise be reached last by Tab, after the card's buttons.
    TabOrder::follow(this);
}

void RecodeVariableCard::apply() {
    switch (PrepareDataPresenter::recodeMode(state_.rcMode())) {
    case PrepareDataPresenter::RecodeMode::value: state_.rcValueRules.set(PrepareDataPresenter::valueRules(valueRows_)); break;
    case PrepareDataPresenter::RecodeMode::range: state_.rcRangeRules.set(PrepareDataPresenter::rangeRules(rangeRows_)); break;
    case PrepareDataPresenter::RecodeMode::reverse: break;  // reverse coding reads only the two scale ends
    }
    state_.runRecode();
}

void RecodeVariableCard::dataChanged() { sync(); }

void RecodeVariableCard::sync() {
    model_ = PrepareDataPresenter::recodeCard(state_);
    emptyNote_->setVisible(model_.empty);
    editor_->setVisible(!model_.empty);
    if (model_.empty) return;
    prepSetNameItems(source_, model_.sources, state_.rcSource());
    {
        const QSignalBlocker blocker(mode_);
        mode_->button(static_cast<int>(model_.mode))->setChecked(true);
    }
    valueEditor_->setVisible(model_.mode == PrepareDataPresenter::RecodeMode::value);
    rangeEditor_->setVisible(model_.mode == PrepareDataPresenter::RecodeMode::range);
    reverseEditor_->setVisible(model_.mode == PrepareDataPresenter::RecodeMode::reverse);
    for (auto [spin, value] : {std::pair{reverseMin_, state_.rcReverseMin()}, {reverseMax_, state_.rcReverseMax()}}) {
        const QSignalBlocker blocker(spin);
        if (std::isfinite(value)) spin->setValue(static_cast<int>(std::trunc(value)));
    }
    copyUnmatched_->setVisible(model_.showsCopyUnmatched);
    {
        const QSignalBlocker a(copyUnmatched_);
        copyUnmatched_->setChecked(state_.rcCopyUnmatched());
        const QSignalBlocker b(replace_);
        replace_->setChecked(state_.rcReplace());
    }
    if (name_->isHidden() == model_.showsName) name_->setVisible(model_.showsName);
    prepSetTextKeepingCursor(name_, state_.rcName());
    banner_->setLine(model_.banner);
    prepShowUndo(undo_, model_.undoText);
}

// ---- Computed score card ----

namespace {

// A source row: its checkbox and texts, with a hairline along its bottom edge.
class PrepSourceRowWidget final : public RuledRowWidget {
public:
    PrepSourceRowWidget(const PrepareDataPresenter::SourceRow& row, QWidget* parent) : RuledRowWidget(parent) {
        setObjectName(QStringLiteral("source_") + row.name);
        setAutoFillBackground(false);
        auto* cells = new QHBoxLayout(this);
        cells->setContentsMargins(10, 8, 10, 8);
        cells->setSpacing(10);
        tick_ = new QCheckBox(this);
        tick_->setAccessibleName(row.name);
        cells->addWidget(tick_);
        auto* names = new QWidget(this);
        names->setFixedWidth(230);
        auto* nameStack = prepColumn(names, 2);
        auto* name = new QLabel(row.name, names);
        name->setFont(kitFont(13, QFont::DemiBold));
        nameStack->addWidget(name);
        auto* samples = new QLabel(row.samples, names);
        samples->setFont(kitFont(12));
        samples->setMinimumHeight(samples->fontMetrics().height());
        setSecondaryText(samples);
        nameStack->addWidget(samples);
        cells->addWidget(names);
        pillBox_ = new QWidget(this);
        pillBox_->setFixedWidth(roleColumnWidth);
        auto* pillRow = new QHBoxLayout(pillBox_);
        pillRow->setContentsMargins(0, 0, 0, 0);
        const bool item = row.itemRole;
        pill_ = new StatusPill(row.roleText,
                               item ? fixedColor(Palette::veritraceBlue()) : ColorSource(prepSecondaryTint),
                               QStringLiteral("tag"), pillBox_);
        pill_->ensurePolished();
        pillRow->addWidget(pill_);
        pillRow->addStretch(1);
        cells->addWidget(pillBox_);
        auto* missing = new QLabel(row.missingText, this);
        missing->setFont(kitFont(13));
        missing->setFixedWidth(92);
        setSecondaryText(missing);
        cells->addWidget(missing);
        auto* scale = new QLabel(row.scaleText, this);
        scale->setFont(kitFont(13));
        setSecondaryText(scale);
        cells->addWidget(scale);
        cells->addStretch(1);
    }
    QCheckBox* tick() const { return tick_; }
    // The width the role pill needs (a long role such as "Demographic/background" needs more
    // than the column's usual width).
    int roleWidthNeeded() const { return pill_->sizeHint().width(); }
    // Every row of a list gets the same role column, so the columns after it line up.
    void setRoleColumnWidth(int width) { pillBox_->setFixedWidth(width); }

    static constexpr int roleColumnWidth = 170;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter(this).fillRect(rect(), Palette::studioCard(this));
        RuledRowWidget::paintEvent(event);
    }

private:
    QCheckBox* tick_ = nullptr;
    QWidget* pillBox_ = nullptr;
    StatusPill* pill_ = nullptr;
};

}  // namespace

ComputedScoreCard::ComputedScoreCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("computedScoreCard"));
    auto* outer = prepColumn(this, 0);
    card_ = prepWrapTitle(new StudioCard(QStringLiteral("Create computed score variable"), PrepareDataPresenter::computedScoreTag(0), this));
    outer->addWidget(card_);

    auto* empty = new EmptyStateView(
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric source variables"),
        QStringLiteral("Import a file with numeric item or score columns before creating a total score, mean score, or "
                       "valid-response count."),
        fixedColor(Palette::cautionOrange()), card_);
    auto* import = prepProminent(QStringLiteral("Import data"), QStringLiteral("square.and.arrow.down"), empty);
    import->setObjectName(QStringLiteral("importData"));
    connect(import, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::importData); });
    empty->actionsLayout()->addWidget(import);
    empty->actionsLayout()->addStretch(1);
    empty_ = empty;
    card_->bodyLayout()->addWidget(empty_);

    editor_ = prepFace(card_);
    auto* stack = prepColumn(editor_, 14);
    auto* first = new WrapRow(12, editor_);
    name_ = prepTextField(QStringLiteral("New variable name"), 220, first);
    name_->setObjectName(QStringLiteral("computedVariableName"));
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.computedVariableName.set(text); });
    first->add(name_);
    method_ = prepPicker(first);
    method_->setObjectName(QStringLiteral("computedVariableMethod"));
    method_->setFixedWidth(210);
    method_->setAccessibleName(QStringLiteral("Method"));
    for (const ComputedVariableMethod m : allComputedVariableMethods) method_->addItem(prepFromView(displayName(m)));
    connect(method_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(allComputedVariableMethods.size())) {
            state_.computedVariableMethod.set(allComputedVariableMethods[static_cast<std::size_t>(i)]);
        }
    });
    first->add(method_);
    create_ = prepProminent(QStringLiteral("Create variable"), QStringLiteral("plus.square.on.square"), first);
    create_->setObjectName(QStringLiteral("createComputedVariable"));
    connect(create_, &QPushButton::clicked, this, [this] { state_.createComputedVariable(); });
    first->add(create_);
    stack->addWidget(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    auto* completionLabel = new QLabel(QStringLiteral("Minimum completion"), editor_);
    completionLabel->setFont(kitFont(13, QFont::DemiBold));
    setSecondaryText(completionLabel);
    second->addWidget(completionLabel);
    completion_ = new QSlider(Qt::Horizontal, editor_);
    completion_->setObjectName(QStringLiteral("computedVariableMinimumCompletion"));
    completion_->setRange(10, 20);  // 0.5 to 1.0 in steps of 0.05
    completion_->setMinimumWidth(120);
    connect(completion_, &QSlider::valueChanged, this,
            [this](int position) { state_.computedVariableMinimumCompletion.set(prepSliderShare(position)); });
    second->addWidget(completion_, 1);
    completionText_ = new QLabel(editor_);
    completionText_->setObjectName(QStringLiteral("completionText"));
    completionText_->setFont(kitFont(13));
    completionText_->setFixedWidth(72);
    completionText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    second->addWidget(completionText_);
    stack->addLayout(second);

    auto* third = new WrapRow(10, editor_);
    auto* cronbach = prepBordered(QStringLiteral("Use Cronbach items"), QStringLiteral("diamond.lefthalf.filled"), third);
    cronbach->setObjectName(QStringLiteral("useCronbachItems"));
    connect(cronbach, &QPushButton::clicked, this, [this] { state_.useReliabilityItemsForComputedVariable(); });
    third->add(cronbach);
    auto* likert = prepBordered(QStringLiteral("Find Likert-like items"), QStringLiteral("wand.and.sparkles"), third);
    likert->setObjectName(QStringLiteral("findLikertItems"));
    connect(likert, &QPushButton::clicked, this, [this] { state_.selectLikertCandidatesForComputedVariable(); });
    third->add(likert);
    stack->addWidget(third);
    stack->addWidget(prepParagraph(QStringLiteral("For a total test score, choose the survey items and use Sum score. For a "
                                              "scale score, use Mean score."),
                               13, editor_));

    sourceScroll_ = new QScrollArea(editor_);
    sourceScroll_->setObjectName(QStringLiteral("sourceList"));
    sourceScroll_->setWidgetResizable(true);
    sourceScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sourceScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sourceScroll_->setStyleSheet(QStringLiteral("QScrollArea#sourceList { border: 1px solid %1; border-radius: 8px; }")
                                     .arg(Palette::studioLine(Palette::appearanceOf(parent)).name(QColor::HexArgb)));
    stack->addWidget(sourceScroll_);
    limitNote_ = prepParagraph(QString(), 12, editor_);
    limitNote_->setObjectName(QStringLiteral("limitNote"));
    stack->addWidget(limitNote_);
    verdict_ = new LineSlot(editor_);
    stack->addWidget(verdict_);
    card_->bodyLayout()->addWidget(editor_);
    dataChanged();
}

void ComputedScoreCard::dataChanged() {
    model_ = PrepareDataPresenter::computedScoreCard(state_);
    ticks_.clear();
    sourceRows_ = new QWidget;
    sourceRows_->setObjectName(QStringLiteral("sourceRows"));
    auto* rows = prepColumn(sourceRows_, 0);
    std::vector<PrepSourceRowWidget*> widgets;
    int roleWidth = PrepSourceRowWidget::roleColumnWidth;
    for (const PrepareDataPresenter::SourceRow& row : model_.rows) {
        auto* widget = new PrepSourceRowWidget(row, sourceRows_);
        QCheckBox* tick = widget->tick();
        const Uuid id = row.id;
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { state_.setComputedSourceIncluded(on, id); });
        ticks_.push_back(tick);
        rows->addWidget(widget);
        widgets.push_back(widget);
        roleWidth = std::max(roleWidth, widget->roleWidthNeeded());
    }
    for (PrepSourceRowWidget* widget : widgets) widget->setRoleColumnWidth(roleWidth);
    rows->addStretch(1);
    sourceRows_->setMinimumWidth(sourceRows_->sizeHint().width());
    // At most 300 high; shorter lists take only their height.
    const int wanted = sourceRows_->sizeHint().height() + 2;
    sourceScroll_->setFixedHeight(std::min(300, std::max(wanted, 40)));
    sourceScroll_->setWidget(sourceRows_);  // deletes the old rows
    sync();
}

void ComputedScoreCard::sync() {
    model_ = PrepareDataPresenter::computedScoreCard(state_);
    card_->setTag(PrepareDataPresenter::computedScoreTag(model_.selectedCount));
    empty_->setVisible(model_.empty);
    editor_->setVisible(!model_.empty);
    if (model_.empty) return;
    prepSetTextKeepingCursor(name_, state_.computedVariableName());
    {
        const QSignalBlocker blocker(method_);
        method_->setCurrentIndex(static_cast<int>(
            std::find(allComputedVariableMethods.begin(), allComputedVariableMethods.end(), state_.computedVariableMethod()) -
            allComputedVariableMethods.begin()));
    }
    create_->setEnabled(model_.createEnabled);
    {
        const QSignalBlocker blocker(completion_);
        completion_->setValue(prepSliderPosition(state_.computedVariableMinimumCompletion()));
    }
    completion_->setEnabled(model_.sliderEnabled);
    completionText_->setText(model_.completionText);
    for (std::size_t i = 0; i < ticks_.size() && i < model_.rows.size(); ++i) {
        const QSignalBlocker blocker(ticks_[i]);
        ticks_[i]->setChecked(model_.rows[i].ticked);
    }
    limitNote_->setText(model_.limitNote);
    limitNote_->setVisible(model_.showsLimitNote);
    verdict_->setLine(model_.verdict);
}

// ---- Grouped variable card ----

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
    first->add(prepCaptioned(QStringLiteral("SOURCE"), source_, first));
    name_ = prepTextField(QStringLiteral("New group name"), 190, first);
    name_->setObjectName(QStringLiteral("binnedVariableName"));
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.binnedVariableName.set(text); });
    first->add(prepCaptioned(QStringLiteral("NEW GROUP NAME"), name_, first));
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
    first->add(prepCaptioned(QStringLiteral("GROUPING METHOD"), method_, first));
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

// ---- Screen ----

PrepareDataView::PrepareDataView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    setObjectName(QStringLiteral("prepareDataView"));
    // Its cards rebuild parts of themselves (a variable list inside a card, too): Tab order is
    // kept for the whole page.
    TabOrder::markPage(this);
    QVBoxLayout* page = beginContent(18);
    QWidget* content = page->parentWidget();
    page->addWidget(new WorkspaceHeader(PrepareDataPresenter::headerEyebrow(), PrepareDataPresenter::headerTitle(), PrepareDataPresenter::headerSubtitle(), content));
    compute_ = new ComputeVariableCard(state_, content);
    page->addWidget(compute_);
    manage_ = new ManageVariableCard(state_, content);
    page->addWidget(manage_);
    recode_ = new RecodeVariableCard(state_, content);
    page->addWidget(recode_);
    score_ = new ComputedScoreCard(state_, content);
    page->addWidget(score_);
    grouped_ = new GroupedVariableCard(state_, content);
    page->addWidget(grouped_);
    history_ = prepWrapTitle(new StudioCard(QStringLiteral("Transformation history"), PrepareDataPresenter::historyTag(0), content));
    history_->setObjectName(QStringLiteral("historyCard"));
    historyBody_ = new QWidget(history_);
    prepColumn(historyBody_, 10);
    history_->bodyLayout()->addWidget(historyBody_);
    page->addWidget(history_);
    page->addStretch(1);
    finishContent();
    rebuildHistory();

    connect(&state_, &StudioState::datasetChanged, this, &PrepareDataView::dataChanged);
    connect(&state_, &StudioState::messagesChanged, this, &PrepareDataView::sync);
    connect(&state_, &StudioState::screenStateChanged, this, &PrepareDataView::sync);
}

void PrepareDataView::showEvent(QShowEvent* event) {
    DataScreenPage::showEvent(event);
    seed();
}

void PrepareDataView::seed() {
    if (seeding_) return;
    seeding_ = true;
    if (!state_.numericVariables().empty()) {
        state_.cvSeed();
        state_.rcSeed();
    }
    state_.refreshAnalysisDefaults();
    seeding_ = false;
}

void PrepareDataView::dataChanged() {
    compute_->dataChanged();
    recode_->dataChanged();
    score_->dataChanged();
    grouped_->dataChanged();
    manage_->sync();
    rebuildHistory();
    // A data set that gains its first numeric variable while the screen is shown seeds the cards.
    if (isVisible() && !seeding_ && !state_.numericVariables().empty() &&
        (state_.rcSource().isEmpty() || state_.cvVarA().isEmpty())) {
        seeding_ = true;
        state_.cvSeed();
        state_.rcSeed();
        seeding_ = false;
    }
}

void PrepareDataView::sync() {
    compute_->sync();
    manage_->sync();
    recode_->sync();
    score_->sync();
    grouped_->sync();
}

void PrepareDataView::rebuildHistory() {
    steps_ = PrepareDataPresenter::history(state_.transformationLog());
    history_->setTag(PrepareDataPresenter::historyTag(steps_.size()));
    auto* layout = static_cast<QVBoxLayout*>(historyBody_->layout());
    prepClearRows(layout);
    if (steps_.empty()) {
        const LineText empty = PrepareDataPresenter::historyEmptyState();
        auto* view = new EmptyStateView(empty.symbol, empty.title, empty.detail, fixedColor(Palette::veritraceBlue()), historyBody_);
        view->setObjectName(QStringLiteral("historyEmpty"));
        layout->addWidget(view);
        return;
    }
    for (const PrepareDataPresenter::HistoryStep& step : steps_) {
        auto* line = new EvidenceLine(step.symbol, step.title, step.detail,
                                      step.newest ? fixedColor(Palette::veritraceBlue()) : ColorSource(prepSecondaryTint),
                                      std::nullopt, historyBody_);
        line->setObjectName(QStringLiteral("historyStep"));
        layout->addWidget(line);
    }
}

}  // namespace zentra
