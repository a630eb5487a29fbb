/*
 * Fits long names into narrow widgets by cutting out the middle, while the widgets keep the whole
 * name. NameTickRow and NameComboBox leave their text alone and shorten a copy in the style option
 * while painting. ElidedNameButton and ElidedNameCheckBox replace their own text on resize, font
 * and style changes, so they hold the full name in name_ and measure from it. wrappableText
 * instead lets long words break across lines.
 */
#include "app/kit/elided_name.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

namespace zentra {

QString elidedName(const QFontMetrics& metrics, const QString& name, int width) {
    // One pixel of slack: advances are rounded, and a name that exactly fills its room stays whole.
    if (metrics.horizontalAdvance(name) <= width + 1) return name;
    // The room can be negative when icon and margins take more than a small widget has; it then
    // counts as zero.
    return metrics.elidedText(name, Qt::ElideMiddle, std::max(width, 0));
}

// Puts a zero-width space after each _, / and . inside words longer than 24 characters, giving a
// label places to wrap. The result holds extra invisible characters, so use it for display, not
// for comparison or lookup.
QString wrappableText(const QString& text) {
    // Words up to this length fit every column they are shown in.
    constexpr qsizetype longWord = 24;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype wordStart = 0;
    // Runs one step past the end so that the last word, which no space closes, is copied too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace()) continue;
        const QStringView word = QStringView(text).mid(wordStart, i - wordStart);
        if (word.size() > longWord) {
            for (qsizetype j = 0; j < word.size(); ++j) {
                out += word[j];
                const bool breakAfter = word[j] == u'_' || word[j] == u'/' || word[j] == u'.';
                if (breakAfter && j + 1 < word.size()) out += QChar(0x200B);
            }
        } else {
            out += word;
        }
        if (i < text.size()) out += text[i];
        wordStart = i + 1;
    }
    return out;
}

// Measures once, with the label's font at the time of the call; after a change of width or font,
// call it again with the full name.
void showElidedName(QLabel* label, const QString& name, int width) {
    label->setText(elidedName(label->fontMetrics(), name, width));
    label->setToolTip(name);
}

// ---- Tick row ----

namespace {

// The icon, the gap after it and the button's margins, as the style lays them out.
int tickRowChrome(const QToolButton& row) { return row.iconSize().width() + 12; }

}  // namespace

NameTickRow::NameTickRow(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A tool button is fixed at its text's width by default.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize NameTickRow::minimumSizeHint() const {
    // Room for about six characters, or for the whole text if that is shorter, so a layout can
    // squeeze the row.
    const int few = std::min(fontMetrics().horizontalAdvance(text()), 6 * fontMetrics().averageCharWidth());
    return {tickRowChrome(*this) + few, QToolButton::minimumSizeHint().height()};
}

void NameTickRow::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The shortened name goes into the option alone; text() stays whole, and the size hint with
    // it.
    option.text = elidedName(fontMetrics(), text(), width() - tickRowChrome(*this));
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// ---- Button ----

ElidedNameButton::ElidedNameButton(const QIcon& icon, const QString& name, QWidget* parent)
    : QPushButton(icon, name, parent), name_(name) {
    // A push button never shrinks below its text by default.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    setToolTip(name);
    // elide() replaces the button's text, so the full name is set separately for screen readers.
    setAccessibleName(name);
}

// Adds the icon and its gap, then lets the style add its margins. The 4 px gap must match the one
// elide() takes off.
QSize ElidedNameButton::sizeFor(int textWidth) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    int w = textWidth;
    int h = fontMetrics().height();
    if (!icon().isNull()) {
        w += iconSize().width() + 4;
        h = std::max(h, iconSize().height());
    }
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(w, h), this);
}

// Measured from name_, not text(): a shortened text would ask for its own smaller width, and the
// button could not ask for the room to show the name whole again.
QSize ElidedNameButton::sizeHint() const { return sizeFor(fontMetrics().horizontalAdvance(name_) + 1); }

QSize ElidedNameButton::minimumSizeHint() const {
    return sizeFor(std::min(fontMetrics().horizontalAdvance(name_) + 1, 6 * fontMetrics().averageCharWidth()));
}

void ElidedNameButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedNameButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedNameButton::elide() {
    QStyleOptionButton option;
    initStyleOption(&option);
    int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    // With 120 px of contents and a 16 px icon, 100 px remain for the name.
    if (!icon().isNull()) room -= iconSize().width() + 4;
    const QString shown = elidedName(fontMetrics(), name_, room);
    if (shown != text()) setText(shown);
}

// ---- Check box ----

ElidedNameCheckBox::ElidedNameCheckBox(const QString& name, QWidget* parent) : QCheckBox(name, parent), name_(name) {
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    setToolTip(name);
    setAccessibleName(name);
}

// The style adds the indicator and its spacing to the text size given here.
QSize ElidedNameCheckBox::sizeFor(int textWidth) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(textWidth, fontMetrics().height()), this);
}

QSize ElidedNameCheckBox::sizeHint() const { return sizeFor(fontMetrics().horizontalAdvance(name_) + 1); }

QSize ElidedNameCheckBox::minimumSizeHint() const {
    return sizeFor(std::min(fontMetrics().horizontalAdvance(name_) + 1, 6 * fontMetrics().averageCharWidth()));
}

void ElidedNameCheckBox::resizeEvent(QResizeEvent* event) {
    QCheckBox::resizeEvent(event);
    elide();
}

void ElidedNameCheckBox::changeEvent(QEvent* event) {
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedNameCheckBox::elide() {
    QStyleOptionButton option;
    initStyleOption(&option);
    // Two pixels are held back, and elidedName grants one of them again as slack.
    const int room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).width() - 2;
    const QString shown = elidedName(fontMetrics(), name_, room);
    if (shown != text()) setText(shown);
}

// ---- Combo box ----

NameComboBox::NameComboBox(QWidget* parent) : QComboBox(parent) {
    // The tooltip follows the selection, because painting may shorten the text in the box.
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(text); });
}

void NameComboBox::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, with the shown text shortened to the box's text field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        // Without a selection the placeholder takes the text's place in the option, in its own
        // colour, and goes through the same shortening below.
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    // An editable box shows its text in its own line edit, so there is nothing to shorten here.
    if (!isEditable()) {
        int room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
        if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
        option.currentText = elidedName(fontMetrics(), option.currentText, room);
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace zentra
