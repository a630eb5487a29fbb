/*
 * Lets the user recode one numeric variable by a value map, by ranges or by reversing a scale.
 * Source, mode, scale ends, switches and name are written to the state as they change, and sync()
 * reads them back. The rule rows differ: their text stays in this card's own lists until apply()
 * turns the rows of the active mode into rules, stores them in the state and runs the recode. Each
 * added or removed row rebuilds its whole list, since the row handlers hold an index. Signals are
 * blocked wherever sync() sets a control that would otherwise write back.
 */
#include "app/screens/prepare_data/recode_variable_card.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/setup_form.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/tab_order.h"
#include "app/kit/wrap_row.h"
#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/studio_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

RecodeVariableCard::RecodeVariableCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("recodeVariableCard"));
    auto* outer = prepColumn(this, 0);
    auto* card = prepWrapTitle(new StudioCard(QStringLiteral("Recode / Collapse"), QStringLiteral("Value map · range · reverse"), this));
    outer->addWidget(card);
    emptyNote_ = new EvidenceLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric variables"),
                                  QStringLiteral("Import numeric columns first."), fixedColor(Palette::cautionOrange()),
                                  std::nullopt, card);
    card->bodyLayout()->addWidget(emptyNote_);
    // The editor and the empty note take turns: sync() shows exactly one of them.
    editor_ = prepFace(card);
    auto* stack = prepColumn(editor_, 14);

    auto* top = new WrapRow(10, editor_);
    source_ = prepPicker(top);
    source_->setObjectName(QStringLiteral("rcSource"));
    source_->setMinimumWidth(200);
    // activated fires only on a choice by the user, so the selection made in sync() does not come
    // back through here.
    connect(source_, &QComboBox::activated, this, [this](int i) { state_.setRcSource(source_->itemData(i).toString()); });
    top->add(SetupForm::field(QStringLiteral("SOURCE"), source_, top));
    mode_ = new SegmentedChoice({QStringLiteral("Value map"), QStringLiteral("Range"), QStringLiteral("Reverse")}, false, top);
    connect(mode_, &SegmentedChoice::chosen, this, [this](int id) {
        // The order must match the segments above: id 1 stores "range", the raw string that
        // apply() later maps to a mode. The clamp keeps the index within the three entries.
        static const QString raw[] = {QStringLiteral("value"), QStringLiteral("range"), QStringLiteral("reverse")};
        state_.rcMode.set(raw[std::clamp(id, 0, 2)]);
    });
    top->add(SetupForm::field(QStringLiteral("MODE"), mode_, top));
    stack->addWidget(top);

    // Value editor.
    valueEditor_ = prepFace(editor_);
    auto* valueStack = prepColumn(valueEditor_, 6);
    auto* valueHeads = new QHBoxLayout;
    auto* oldHead = SetupForm::caption(QStringLiteral("OLD VALUE(S)"), valueEditor_);
    // The two heads are as wide as the widest their fields can get, 200 and 140 in
    // rebuildValueRows(); change them together.
    oldHead->setFixedWidth(200);
    auto* newHead = SetupForm::caption(QStringLiteral("NEW VALUE"), valueEditor_);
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
    // Adds a blank row to the card's list only; the state learns of it when the recode is applied.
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
    // The first entry spells out std::pair to fix the element type, which the bare braces after it
    // cannot do. The widths repeat the field limits in rebuildRangeRows().
    for (auto [text, width] : {std::pair{"LOWER", 110}, {"UPPER", 110}, {"NEW VALUE", 140}}) {
        auto* head = SetupForm::caption(QString::fromLatin1(text), rangeEditor_);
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
    // The object was created as a WrapRow just above, so the cast holds; it is needed to reach
    // add().
    auto* reverseWrap = static_cast<WrapRow*>(reverseEditor_);
    const auto stepper = [&](const QString& name) {
        auto* spin = new QSpinBox(reverseEditor_);
        spin->setObjectName(name);
        // The scale ends are whole numbers from -100 to 100; a value beyond that set by sync() is
        // shown as the nearest end.
        spin->setRange(-100, 100);
        spin->setFixedWidth(140);
        return spin;
    };
    reverseMin_ = stepper(QStringLiteral("rcReverseMin"));
    reverseMax_ = stepper(QStringLiteral("rcReverseMax"));
    // valueChanged also fires when code sets the value, which is why sync() blocks the spin boxes
    // before it fills them.
    connect(reverseMin_, &QSpinBox::valueChanged, this, [this](int v) { state_.rcReverseMin.set(v); });
    connect(reverseMax_, &QSpinBox::valueChanged, this, [this](int v) { state_.rcReverseMax.set(v); });
    reverseWrap->add(SetupForm::field(QStringLiteral("SCALE MIN"), reverseMin_, reverseEditor_));
    reverseWrap->add(SetupForm::field(QStringLiteral("SCALE MAX"), reverseMax_, reverseEditor_));
    auto* reverseNote = prepParagraph(QStringLiteral("new = (min + max) \u2212 value; out-of-range becomes missing."), 12, reverseEditor_);
    // Undoes the wrapping set by prepParagraph(), so the formula stays on one line. By that
    // formula, on a scale from 1 to 5 a 2 becomes (1 + 5) - 2 = 4.
    reverseNote->setWordWrap(false);
    reverseWrap->add(reverseNote);
    stack->addWidget(reverseEditor_);

    copyUnmatched_ = new QCheckBox(QStringLiteral("Copy unmatched values (off = set them missing)"), editor_);
    copyUnmatched_->setObjectName(QStringLiteral("rcCopyUnmatched"));
    // toggled reacts to setChecked() as well as to a click, so sync() has to block this box, and
    // the replace box below, while it sets them.
    connect(copyUnmatched_, &QCheckBox::toggled, this, [this](bool on) { state_.rcCopyUnmatched.set(on); });
    stack->addWidget(copyUnmatched_);

    auto* output = new WrapRow(10, editor_);
    replace_ = new QCheckBox(QStringLiteral("Replace original"), output);
    replace_->setObjectName(QStringLiteral("rcReplace"));
    connect(replace_, &QCheckBox::toggled, this, [this](bool on) { state_.rcReplace.set(on); });
    output->add(replace_);
    name_ = prepTextField(QStringLiteral("New variable name"), 200, output);
    name_->setObjectName(QStringLiteral("rcName"));
    // textEdited reports typing only; the setText() in sync() does not trigger it.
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
    // The rows come from the card's own lists, which sync() does not draw, so both get their first
    // build here.
    rebuildValueRows();
    rebuildRangeRows();
    sync();
}

namespace {

// The button shows only an icon, so the same text serves as its tooltip and as its name for screen
// readers.
QToolButton* prepRemoveRowButton(const QString& accessibleName, QWidget* parent) {
    auto* remove = new QToolButton(parent);
    remove->setIcon(symbolIcon(QStringLiteral("minus.circle"), prepSecondaryTint(parent)));
    remove->setAutoRaise(true);
    remove->setAccessibleName(accessibleName);
    remove->setToolTip(accessibleName);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    return remove;
}

// A typed field of a rule row that can shrink in a narrow card.
QLineEdit* prepRuleField(const QString& placeholder, int width, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMaximumWidth(width);
    // The smaller of the two keeps the minimum from exceeding the maximum: a field of 110 may
    // shrink to 70, while one of 50 would stay at 50.
    field->setMinimumWidth(std::min(width, 70));
    return field;
}

}  // namespace

// Draws one row for each entry of valueRows_, reusing nothing. The typed text survives because
// each edit has already been stored in the list.
void RecodeVariableCard::rebuildValueRows() {
    prepClearRows(valueRowsLayout_);
    QWidget* host = valueRowsLayout_->parentWidget();
    for (std::size_t i = 0; i < valueRows_.size(); ++i) {
        auto* row = new QWidget(host);
        // The number in the name is the current position, so rows are renumbered after a removal.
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
        // The handler holds the index and not a reference, because growing the vector may move its
        // entries. The index stays right as long as each insertion or removal is followed by a
        // rebuild.
        connect(src, &QLineEdit::textEdited, this, [this, i](const QString& t) { valueRows_[i].src = t; });
        connect(out, &QLineEdit::textEdited, this, [this, i](const QString& t) { valueRows_[i].out = t; });
        auto* remove = prepRemoveRowButton(QStringLiteral("Remove this recode rule"), row);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            // With three rules, removing index 1 moves the last one from 2 to 1; the rebuild then
            // gives it handlers for its new place.
            valueRows_.erase(valueRows_.begin() + static_cast<std::ptrdiff_t>(i));
            // This clears the row whose button is still handling its click, which works because
            // prepClearRows() defers the deletion.
            rebuildValueRows();
        });
        // The stretch factors share the room in the ratio 200 to 140, up to each field's maximum
        // width.
        cells->addWidget(src, 200);
        cells->addWidget(out, 140);
        cells->addWidget(remove);
        cells->addStretch(1);
        valueRowsLayout_->addWidget(row);
    }
    // The fresh rows would otherwise be reached last by Tab, after the card's buttons.
    TabOrder::follow(this);
}

// Works like rebuildValueRows(), with three fields for each band. The grey numbers are
// placeholders only: a band left blank stores empty text, not 0, 17 and 1.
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
        // The bounds are kept as typed, so half-finished input such as a lone minus sign is not
        // rejected here; rangeRules() receives the text on apply.
        connect(lo, &QLineEdit::textEdited, this, [this, i](const QString& t) { rangeRows_[i].lo = t; });
        connect(hi, &QLineEdit::textEdited, this, [this, i](const QString& t) { rangeRows_[i].hi = t; });
        connect(out, &QLineEdit::textEdited, this, [this, i](const QString& t) { rangeRows_[i].out = t; });
        auto* remove = prepRemoveRowButton(QStringLiteral("Remove this range band"), row);
        // As with the value rules, the later bands move down by one, so their handlers must be
        // rebuilt with new indices.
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

// Only the rules of the active mode are converted and stored; rows typed under another mode stay
// in the card and return when the user switches back.
void RecodeVariableCard::apply() {
    switch (PrepareDataPresenter::recodeMode(state_.rcMode())) {
    case PrepareDataPresenter::RecodeMode::value: state_.rcValueRules.set(PrepareDataPresenter::valueRules(valueRows_)); break;
    case PrepareDataPresenter::RecodeMode::range: state_.rcRangeRules.set(PrepareDataPresenter::rangeRules(rangeRows_)); break;
    case PrepareDataPresenter::RecodeMode::reverse: break;  // reverse coding reads only the two scale ends
    }
    // Runs last because it takes no arguments: the rules have to be in the state before it starts.
    state_.runRecode();
}

// The typed rule rows are kept when the data set changes; only what comes from the state is read
// again.
void RecodeVariableCard::dataChanged() { sync(); }

// Refreshes the controls from a new model and the state. It may run after each keystroke, so it
// must not disturb a field being typed in or write anything back.
void RecodeVariableCard::sync() {
    model_ = PrepareDataPresenter::recodeCard(state_);
    emptyNote_->setVisible(model_.empty);
    editor_->setVisible(!model_.empty);
    // With no numeric variable the editor is hidden and its controls keep their old contents; the
    // next sync with a variable brings them up to date.
    if (model_.empty) return;
    prepSetNameItems(source_, model_.sources, state_.rcSource());
    // The cast relies on the modes being numbered in the order of the segments: value, range,
    // reverse.
    mode_->setCurrent(static_cast<int>(model_.mode));
    valueEditor_->setVisible(model_.mode == PrepareDataPresenter::RecodeMode::value);
    rangeEditor_->setVisible(model_.mode == PrepareDataPresenter::RecodeMode::range);
    reverseEditor_->setVisible(model_.mode == PrepareDataPresenter::RecodeMode::reverse);
    for (auto [spin, value] : {std::pair{reverseMin_, state_.rcReverseMin()}, {reverseMax_, state_.rcReverseMax()}}) {
        // Without the blocker a stored 2.7 would be shown as 2 and then written back as 2,
        // changing the state by merely displaying it.
        const QSignalBlocker blocker(spin);
        // NaN and infinity have no int value, so the box keeps its last number for them. Fractions
        // are cut toward zero: -1.5 is shown as -1.
        if (std::isfinite(value)) spin->setValue(static_cast<int>(std::trunc(value)));
    }
    copyUnmatched_->setVisible(model_.showsCopyUnmatched);
    {
        // The inner scope ends the blocking right after both boxes are set, so that later clicks
        // are reported again.
        const QSignalBlocker a(copyUnmatched_);
        copyUnmatched_->setChecked(state_.rcCopyUnmatched());
        const QSignalBlocker b(replace_);
        replace_->setChecked(state_.rcReplace());
    }
    // isHidden() tells whether the field itself was hidden, even while the whole page is out of
    // view, where isVisible() would be false in any case. Equal values mean a mismatch: hidden and
    // wanted, or shown and unwanted.
    if (name_->isHidden() == model_.showsName) name_->setVisible(model_.showsName);
    prepSetTextKeepingCursor(name_, state_.rcName());
    // An unchanged banner keeps its widget, so calling this on each sync costs little.
    banner_->setLine(model_.banner);
    prepShowUndo(undo_, model_.undoText);
}

}  // namespace zentra
