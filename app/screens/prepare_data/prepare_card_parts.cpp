/*
 * Builds the small widgets that the prepare-data cards share and refreshes them in place. The
 * builders hand the parent to Qt, which then owns the widget, so callers keep plain pointers. The
 * update helpers are meant to run on each state change: they compare before they write or block
 * signals, so a refresh neither moves a cursor nor reports itself as a user's choice. Rows and
 * lines that are replaced are hidden at once and deleted later, because the click that replaces
 * them may come from inside them.
 */
#include "app/screens/prepare_data/prepare_card_parts.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/screens/shared/data_screen_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace zentra {

// A string_view need not end in a null byte, so the length is passed along with the pointer.
QString prepFromView(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

QLabel* prepParagraph(const QString& text, int pixelSize, QWidget* parent, bool secondary) {
    auto* label = new QLabel(text, parent);
    // Plain text stops Qt from reading markup into a string that happens to contain angle
    // brackets.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(pixelSize));
    if (secondary) setSecondaryText(label);
    return label;
}

// The host must not have a layout yet, since Qt refuses to install a second one on the same
// widget.
QVBoxLayout* prepColumn(QWidget* host, int spacing) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The filled brand button, greyed while disabled.
QPushButton* prepProminent(const QString& text, const QString& symbol, QWidget* parent) {
    QPushButton* button = actionButton(text, symbol, true, parent);
    // setStyleSheet() replaces the whole sheet, so the disabled rule is appended to the one the
    // button already has.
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
    // Stays hidden until prepShowUndo() is given a text.
    button->hide();
    return button;
}

void prepShowUndo(QPushButton* button, const std::optional<QString>& text) {
    if (text) button->setText(*text);
    button->setVisible(text.has_value());
}

// Here values must hold at least as many entries as texts, as both are read by the same index. A
// current of -1 shows no selection.
void prepSetComboItems(QComboBox* combo, const QStringList& texts, const QStringList& values, int current) {
    const QSignalBlocker blocker(combo);
    bool same = combo->count() == texts.size();
    // Stops at the first difference; a list that matches keeps its items and only the selection is
    // set.
    for (int i = 0; same && i < texts.size(); ++i) {
        same = combo->itemText(i) == texts[i] && combo->itemData(i).toString() == values[i];
    }
    if (!same) {
        combo->clear();
        for (int i = 0; i < texts.size(); ++i) combo->addItem(texts[i], values[i]);
    }
    // This has to come last, because adding the first item to an empty combo box selects it.
    combo->setCurrentIndex(current);
}

// A picker of names; a stored name that is not among them shows as no selection.
void prepSetNameItems(QComboBox* combo, const QStringList& names, const QString& current) {
    // Each name is both text and data, so a handler can read itemData(). indexOf() gives -1 for an
    // absent name.
    prepSetComboItems(combo, names, names, static_cast<int>(names.indexOf(current)));
}

QComboBox* prepPicker(QWidget* parent) {
    auto* combo = new NameComboBox(parent);
    // The width is worked out from eight characters and not from the longest name, so one long
    // name does not widen the card.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    return combo;
}

void prepSetTextKeepingCursor(QLineEdit* field, const QString& text) {
    // setText() moves the cursor to the end, so a field that already shows the text is left alone.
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
        // A fresh policy has this off, and without it a layout would not give the title more
        // height when it wraps.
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
// Dividing by 20.0 keeps the fraction: position 7 gives 0.35, and rounding 0.35 x 20 leads back to
// 7.
double prepSliderShare(int position) { return position / 20.0; }

void prepClearRows(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() waits for the event loop, so the widget is hidden now to keep old and
            // new rows from showing together.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() passes the item to the caller; deleting it does not delete the widget it held.
        delete item;
    }
}


LineSlot::LineSlot(QWidget* parent) : QWidget(parent) {
    prepColumn(this, 0);
    hide();
}

void LineSlot::setLine(const std::optional<LineText>& line) {
    // An equal line keeps its widget, so repeated refreshes do not rebuild it. The second test
    // also requires that a widget exists exactly when there is a line.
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

}  // namespace zentra
