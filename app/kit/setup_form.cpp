/*
 * Builds the parts of a setup panel: text and field helpers, a scroll area that can swap its page,
 * pickers, segmented choices, a run button and the panel that stacks them. The panel sits in a
 * PageScroll and holds its controls in a body. To rebuild it, call beginBody(), fill the body,
 * then call endBody(), which swaps it in for the old one. Pickers and segmented choices emit
 * chosen() for the user's actions only, so code can set their values without setting off its own
 * handlers.
 */
#include "app/kit/setup_form.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/tab_order.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra {

namespace SetupForm {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(12, QFont::Bold));
    setTertiaryText(label);
    return label;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(13));
    setSecondaryText(label);
    return label;
}

// The control moves into the new box, which then owns it. The box is what belongs in a layout; the
// caller's pointer to the control stays good as long as the box lives.
QWidget* field(const QString& captionText, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(fieldSpacing);
    layout->addWidget(caption(captionText, box));
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

void fitToPanel(QWidget* widget) {
    // With the Ignored policy the layout pays no heed to the widget's preferred width, so a long
    // label cannot widen the panel. The vertical policy is kept as it was.
    widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
    widget->setMinimumWidth(0);
}

}  // namespace SetupForm

// ---- Page ----

PageScroll::PageScroll(QWidget* parent) : QScrollArea(parent) {
    // The page takes the viewport's width and there is no sideways bar, so whatever goes into it
    // has to be able to shrink or wrap.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

// The owner must not have a layout yet, as this one is installed on it and fills it edge to edge.
PageScroll* PageScroll::filling(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScroll(owner);
    layout->addWidget(page);
    return page;
}

// Returns a hidden page and sets column to its layout. The page is filled while hidden and appears
// only when replaceContent() receives it, so a half-built page is never seen.
QWidget* PageScroll::newContent(QVBoxLayout*& column, int spacing) {
    auto* content = new QWidget(this);
    content->hide();
    content->setAutoFillBackground(false);
    column = new QVBoxLayout(content);
    column->setContentsMargins(SetupForm::pageMargin, SetupForm::pageMargin, SetupForm::pageTrailingMargin, SetupForm::pageMargin);
    column->setSpacing(spacing);
    return content;
}

void PageScroll::replaceContent(QWidget* content) {
    const bool hadPage = widget() != nullptr;
    // The position has to be read before the old page is taken out, because the scroll range
    // changes with the page.
    const int position = verticalScrollBar()->value();
    // takeWidget() hands ownership back, so the old page must be deleted here. It is deleted
    // later, not at once, since the call may come from a signal of a control inside it.
    if (QWidget* old = takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    setWidget(content);
    // newContent() hid the page explicitly, and such a widget does not appear merely because its
    // parent does.
    content->show();
    // The bar clamps the value to its range: position 300 on a new page that scrolls only to 120
    // ends at 120. A first page has no position to restore.
    if (hadPage) verticalScrollBar()->setValue(position);
}

QScrollArea* sidewaysScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches the content's background filling on.
    content->setAutoFillBackground(false);
    content->adjustSize();
    // There is no vertical bar, so the area must be tall enough for the content and the horizontal
    // bar together: 200 of content and a bar of 14 need 214.
    scroll->setMinimumHeight(content->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

// ---- Picker ----

VariablePicker::VariablePicker(const QString& accessibleName, QWidget* parent) : NameComboBox(parent) {
    setAccessibleName(accessibleName);
    // The inspector is narrow: long names are cut in the closed picker, never widen the panel.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // activated comes from the user only, and also when the entry already shown is picked again,
    // so a receiver of chosen() may get the same value twice.
    connect(this, &QComboBox::activated, this, [this](int index) { emit chosen(itemData(index).toString()); });
}

void VariablePicker::setEntries(const QStringList& labels, const QStringList& values, const QString& current) {
    // Clearing and filling a combo box moves its current index; the blocker keeps those passing
    // states from listeners.
    const QSignalBlocker blocker(this);
    clear();
    // A label without a matching value stands for itself: labels a, b, c with values x, y give c
    // the value "c".
    for (qsizetype i = 0; i < labels.size(); ++i) addItem(labels[i], i < values.size() ? values[i] : labels[i]);
    // A value that is not in the list gives index -1, so the picker shows no choice and
    // currentValue() is empty, rather than falling back to the first entry.
    setCurrentIndex(findData(current));
}

void VariablePicker::setNames(const QStringList& names, const QString& current) { setEntries(names, names, current); }

void VariablePicker::setCurrentValue(const QString& value) {
    const QSignalBlocker blocker(this);
    setCurrentIndex(findData(value));
}

QString VariablePicker::currentValue() const { return currentIndex() < 0 ? QString() : currentData().toString(); }

// ---- Segmented choice ----

SegmentedChoice::SegmentedChoice(const QStringList& labels, bool fillsWidth, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    const QColor blue = Palette::veritraceBlue();
    const QColor line = Palette::studioLine(Palette::appearanceOf(parent ? parent : this));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // A narrow panel wraps a long label ("Proportion (0/1)") onto a second line rather than
        // pushing the panel wider than its column; the row's segments then share that height.
        auto* button = new WrappingButton(labels[i], this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(kitFont(12, QFont::DemiBold));
        QSizePolicy policy(fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        button->setSizePolicy(policy);
        // Only the outer corners are rounded, so the segments read as one bar: of three, the first
        // is round on the left, the last on the right and the middle one square. A single segment
        // is round all over.
        const QString radius = labels.size() == 1 ? QStringLiteral("border-radius: 6px;")
                               : i == 0           ? QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;")
                               : i == labels.size() - 1
                                   ? QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;")
                                   : QString();
        // The chosen segment in the brand blue, so it reads at a glance in both appearances.
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; padding: 5px 8px; %2 }"
                                             " QPushButton:checked { background: %3; color: white; border-color: %3; }")
                                  .arg(line.name(QColor::HexArgb), radius, blue.name()));
        // The id is the segment's position; setCurrent(), button() and chosen() all rely on that.
        group_->addButton(button, static_cast<int>(i));
        row->addWidget(button, fillsWidth ? 1 : 0);
    }
    if (!fillsWidth) row->addStretch(1);
    setCurrent(0);
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        // A click on the segment already chosen is reported by the group as well; it is dropped
        // here, so chosen() always means a change.
        if (index == current_) return;
        setCurrent(index);
        emit chosen(index);
    });
}

int SegmentedChoice::count() const { return static_cast<int>(group_->buttons().size()); }

int SegmentedChoice::current() const { return current_; }

// Emits nothing, so it suits restoring a stored choice. The index must be that of a segment.
// Checking the new button is what releases the old one, as an exclusive group does not let its
// checked button be unchecked directly.
void SegmentedChoice::setCurrent(int index) {
    current_ = index;
    for (QAbstractButton* button : group_->buttons()) {
        const bool chosen = group_->id(button) == index;
        button->setChecked(chosen);
        button->setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
    }
}

// Null when no segment has this index.
QPushButton* SegmentedChoice::button(int index) const { return qobject_cast<QPushButton*>(group_->button(index)); }

// ---- Run button ----

RunButton::RunButton(const QString& label, QWidget* parent, const QString& symbol) : WrappingButton(label, parent) {
    setCursor(Qt::PointingHandCursor);
    setFont(kitFont(13, QFont::DemiBold));
    // Text and icon share this colour while disabled, so both stay readable together on the grey
    // fill.
    const QColor disabledText(0xee, 0xf0, 0xf3);
    setIcon(symbolIcon(symbol, Qt::white, disabledText));
    setIconSize(QSize(15, 15));
    setStyleSheet(prominentButtonStyleSheet() +
                  QStringLiteral(" QPushButton:disabled { background: #9aa3ad; color: %1; }").arg(disabledText.name()));
    SetupForm::fitToPanel(this);
}

// Ready and busy are kept apart, so their calls may come in either order: setReady(true) during a
// run leaves the button disabled until setBusy(false).
void RunButton::setReady(bool ready) {
    ready_ = ready;
    applyState();
}

void RunButton::setBusy(bool busy) {
    busy_ = busy;
    applyState();
}

void RunButton::applyState() {
    setEnabled(ready_ && !busy_);
    setAccessibleDescription(busy_ ? QStringLiteral("Running") : QString());
}

// ---- Panel ----

SetupPanel::SetupPanel(const QString& title, QWidget* parent) : QWidget(parent) {
    // Parts of the body rebuild themselves (variable lists): Tab order is kept for the whole panel.
    TabOrder::markPage(this);
    page_ = PageScroll::filling(this);
    // The content stays hidden until the replaceContent() call at the end, after title and body
    // are in place.
    QWidget* content = page_->newContent(column_);
    content->setObjectName(QStringLiteral("setupContent"));
    column_->addWidget(SetupForm::caption(QStringLiteral("SETUP"), content));
    title_ = new QLabel(content);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(kitFont(14, QFont::DemiBold));
    column_->addWidget(title_);
    setTitle(title);
    body_ = new QWidget(content);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(SetupForm::sectionSpacing);
    column_->addWidget(body_);
    // The stretch takes the spare height, so a short setup stays at the top.
    column_->addStretch();
    page_->replaceContent(content);
}

void SetupPanel::setTitle(const QString& title) {
    title_->setText(title);
    // A hidden label takes no room in the column, so an empty title leaves no gap.
    title_->setVisible(!title.isEmpty());
}

QVBoxLayout* SetupPanel::beginBody(int spacing) {
    // A second call before endBody() throws away the unfinished body, along with the layout
    // returned for it. It was never shown, so it can be deleted at once.
    delete pending_;
    pending_ = new QWidget(body_->parentWidget());
    pending_->hide();
    pendingLayout_ = new QVBoxLayout(pending_);
    pendingLayout_->setContentsMargins(0, 0, 0, 0);
    pendingLayout_->setSpacing(spacing);
    return pendingLayout_;
}

void SetupPanel::endBody() {
    // Without a preceding beginBody() there is nothing to swap, and the present body stays.
    if (!pending_) return;
    // The old body may hold the control whose signal led here: it leaves the panel now (so a
    // search of the panel's children meets only what is shown) and is deleted once that signal
    // is done.
    column_->replaceWidget(body_, pending_);
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
    body_ = pending_;
    bodyLayout_ = pendingLayout_;
    // The pending pointers now name the live body. Left set, they would make the next beginBody()
    // delete what is on screen.
    pending_ = nullptr;
    pendingLayout_ = nullptr;
    body_->show();
    // Comes last, since the tab order has to take in the new controls and no longer the old ones.
    TabOrder::follow(this);
}

void SetupPanel::addFieldOf(const QString& captionText, QWidget* control) {
    body()->addWidget(SetupForm::field(captionText, control, bodyWidget()));
}

QLabel* SetupPanel::addCaption(const QString& text) {
    QLabel* label = SetupForm::caption(text, bodyWidget());
    body()->addWidget(label);
    return label;
}

QLabel* SetupPanel::addNote(const QString& text) {
    QLabel* label = SetupForm::note(text, bodyWidget());
    body()->addWidget(label);
    return label;
}

// The picker belongs to the body it was added to; after a rebuild, use the one added to the new
// body.
VariablePicker* SetupPanel::addPicker(const QString& captionText, const QString& accessibleName) {
    return addField(captionText, new VariablePicker(accessibleName, bodyWidget()));
}

SegmentedChoice* SetupPanel::addChoice(const QString& captionText, const QStringList& labels) {
    return addField(captionText, new SegmentedChoice(labels, true, bodyWidget()));
}

FilterableCheckList* SetupPanel::addVariableList(const QString& captionText, std::vector<DataVariable> options,
                                                 FilterableCheckList::Getter selected, FilterableCheckList::Setter setSelected,
                                                 bool showsMissingCounts) {
    auto* list = new FilterableCheckList(std::move(options), std::move(selected), std::move(setSelected), showsMissingCounts, 10,
                                         {}, bodyWidget());
    return addField(captionText, list);
}

RunButton* SetupPanel::addRunButton(const QString& label, const QString& symbol) {
    auto* button = new RunButton(label, bodyWidget(), symbol);
    body()->addWidget(button);
    return button;
}

void SetupPanel::showEvent(QShowEvent* event) {
    // The base class handles the event first, then shown() goes out, each time the panel is shown
    // and not just the first.
    QWidget::showEvent(event);
    emit shown();
}

}  // namespace zentra
