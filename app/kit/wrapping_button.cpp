/*
 * Breaks a push button's label at spaces to fit the width it is given, and reports the height
 * those lines need. The drawn label is worked out afresh from the full text for each measurement
 * and paint, so nothing has to be kept in step with it. Only the line count is remembered, on
 * resize, because the plain size hint has no width argument to work from.
 */
#include "app/kit/wrapping_button.h"

#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace zentra {

WrappingButton::WrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// What QPushButton::sizeHint measures, for a label of one or more lines.
QSize WrappingButton::sizeFor(const QString& label) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = label;
    int w = 0;
    int h = 0;
    if (!icon().isNull()) {
        w += option.iconSize.width() + 4;
        h = option.iconSize.height();
    }
    // An empty label still needs a text line's height, so a sample text stands in; its width
    // counts only when there is no icon either.
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, label.isEmpty() ? QStringLiteral("XXXX") : label);
    if (!label.isEmpty() || w == 0) w += text.width();
    if (!label.isEmpty() || h == 0) h = std::max(h, text.height());
    option.rect.setSize(QSize(w, h));
    if (menu()) w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(w, h), this);
}

int WrappingButton::textRoom(int width) const {
    // The frame and padding around the contents, measured without a text so that a style's
    // smallest button width does not count as frame.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    // With contents of zero width, what the style returns is all frame. If that is 16 and the icon
    // is 16 wide, the frame comes to 16 + 16 + 4 = 36, leaving 100 for text in a button 136 wide.
    int frame = style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, fontMetrics().height()), this).width();
    if (!icon().isNull()) frame += iconSize().width() + 4;
    if (menu()) frame += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return width - frame;
}

QString WrappingButton::wrappedText(int width) const {
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    const int room = textRoom(width);
    // Returned untouched, repeated spaces included, so heightForWidth can tell an unwrapped label
    // by comparing it with text().
    if (metrics.horizontalAdvance(whole) <= room) return whole;
    QStringList lines;
    QString line;
    for (const QString& word : whole.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A word wider than the room still gets a line of its own, since a word is never split.
        // With room 100, if "Run Chi-square" measures 90 and adding "independence" makes 170, the
        // label becomes two lines.
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= room) {
            line = longer;
        } else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty()) lines << line;
    return lines.join(QLatin1Char('\n'));
}

QSize WrappingButton::sizeHint() const {
    // One line where the room allows it; the wrapped height once a layout gave a narrower width,
    // so that a layout reading only the hint still keeps every line.
    QSize hint = QPushButton::sizeHint();
    if (lines_ > 1) hint.setHeight(heightForWidth(width()));
    return hint;
}

QSize WrappingButton::minimumSizeHint() const {
    QString longest;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (fontMetrics().horizontalAdvance(word) > fontMetrics().horizontalAdvance(longest)) longest = word;
    // Wide enough for the longest word but only one line high; the extra height for wrapping comes
    // from heightForWidth.
    return {sizeFor(longest).width(), QPushButton::sizeHint().height()};
}

int WrappingButton::heightForWidth(int width) const {
    const QString label = wrappedText(width);
    if (label == text()) return QPushButton::sizeHint().height();
    return sizeFor(label).height();
}

void WrappingButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    const int lines = static_cast<int>(wrappedText(event->size().width()).count(QLatin1Char('\n'))) + 1;
    // The size hint depends on the line count, so the parent layout is told only when that
    // changes, not on each pixel of a resize.
    if (lines != lines_) {
        lines_ = lines;
        updateGeometry();
    }
}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = wrappedText(width());
    painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace zentra
