/*
 * Draws and assembles the start page's small widgets. Some paint themselves from their palette or
 * theme; others are built once in a constructor out of QLabel, PaintedFill and box layouts. Little
 * changes afterwards: a label's tone, and a navigation row's selected and keyboard-focus flags,
 * which its paintEvent reads. Colours written into a label's palette or rich text are resolved in
 * the constructor and stay until the widget is built again, whereas those looked up in a
 * paintEvent follow the palette by themselves.
 */
#include "app/screens/start/start_chrome.h"

#include "app/kit/cards.h"
#include "app/kit/painted_fill.h"
#include "app/kit/symbol_icons.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zentra {

namespace {

// The same colours as the kit's secondary and tertiary labels.
QColor toneColor(const QWidget* w, int tone) {
    // Looked up at every paint, so a palette change needs no rebuild. A tone other than 1 or 2, 0
    // included, gives the full text colour.
    const QPalette& p = w->palette();
    if (tone == 1) return p.color(QPalette::PlaceholderText);
    if (tone == 2) return p.color(QPalette::Mid);
    return p.color(QPalette::WindowText);
}

// The white step number on the theme's accent circle.
class StepBadge final : public QWidget {
public:
    StepBadge(int number, QColor accent, QWidget* parent) : QWidget(parent), number_(number), accent_(accent) {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accent_);
        p.drawEllipse(rect());
        p.setPen(Qt::white);
        p.setFont(StartFonts::callout(QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
    QColor accent_;
};

// A rectangle of one colour, resolved while painting.
}  // namespace

ElidedLabel::ElidedLabel(QString text, QFont font, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), mode_(mode) {
    // The font is kept on the widget itself: sizeHint, minimumSizeHint and the painter all start
    // from font(), so measured and drawn text agree.
    setFont(font);
    // The text's full width from sizeHint is ignored by layouts, so a long name is shortened to
    // the space there is instead of widening its column; the height stays one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Screen readers get the whole text, not the shortened one. It has to be read from text_,
    // since the parameter has been moved from.
    setAccessibleName(text_);
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text_), fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {10, QFontMetrics(font()).height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(toneColor(this, tone_));
    const QFontMetrics fm(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text_, mode_, width()));
}

ZentraStartNavRow::ZentraStartNavRow(ZentraStartMode item, bool isSelected, QColor accent, QWidget* parent)
    : QAbstractButton(parent), item_(item), selected_(isSelected), accent_(accent) {
    setText(title(item));
    setAccessibleName(title(item));
    setObjectName(QStringLiteral("startNav_") + rawValue(item));
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, but a click does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ZentraStartNavRow::focusInEvent(QFocusEvent* event) {
    // Only a row reached with the keyboard shows its focus ring: the first row takes the focus
    // when the window opens, and a ring there would read as a second selection.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ZentraStartNavRow::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize ZentraStartNavRow::sizeHint() const { return {200, QFontMetrics(StartFonts::body()).height() + 16}; }

void ZentraStartNavRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent_);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    } else if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(accent_, 1));
        p.setBrush(Qt::NoBrush);
        // A 1 wide pen is centred on its path, so the half-pixel inset puts the ring on whole
        // pixels inside the row; without it the outer half would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const QColor fg = selected_ ? QColor(Qt::white) : palette().color(QPalette::WindowText);
    paintSymbol(p, QRectF(10, (height() - 17) / 2.0, 17, 17), symbol(item_), fg);
    p.setPen(fg);
    p.setFont(StartFonts::body(selected_ ? QFont::Medium : QFont::Normal));
    // The text starts after a 10 margin, the 17 wide symbol and a gap of 11, at x = 38.
    // Subtracting 48 leaves 10 at the right: in a row 222 wide it gets 174 and ends at 212.
    p.drawText(QRect(10 + 17 + 11, 0, width() - 48, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

VeritraceStartBrandStrip::VeritraceStartBrandStrip(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* mark = new QLabel(this);
    mark->setPixmap(symbolIcon(QStringLiteral("waveform.path.ecg"), Palette::veritraceOrange()).pixmap(16, 16));
    auto* name = new QLabel(QStringLiteral("Veritrace"), this);
    name->setObjectName(QStringLiteral("brandName"));
    name->setFont(StartFonts::callout(QFont::Bold));
    QPalette np = name->palette();
    np.setColor(QPalette::WindowText, StartColors::navyText(parent));
    name->setPalette(np);
    auto* hair = new PaintedFill([](const QWidget* w) { return StartColors::primary(w, 0.12); }, this);
    hair->setFixedSize(1, 12);
    auto* motto = new QLabel(QStringLiteral("something matters"), this);
    QFont italic = StartFonts::subheadline();
    italic.setItalic(true);
    motto->setFont(italic);
    QPalette mp = motto->palette();
    QColor orange = Palette::veritraceOrange();
    orange.setAlphaF(0.9f);
    mp.setColor(QPalette::WindowText, orange);
    motto->setPalette(mp);
    row->addWidget(mark);
    row->addWidget(name);
    row->addWidget(hair);
    row->addWidget(motto);
}

ZentraStartPageTitle::ZentraStartPageTitle(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("pageTitle"));
    QFont f = StartFonts::title(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    heading->setFont(f);
    auto* sub = new QLabel(subtitle, this);
    sub->setObjectName(QStringLiteral("pageSubtitle"));
    sub->setFont(StartFonts::title3());
    sub->setWordWrap(true);
    // A wrapped label's height is worked out for the width it gets; a fixed width keeps the two in step
    // (every panel is wider than this).
    sub->setFixedWidth(640);
    // Measured after the font and word wrap are set, as both change the result. A subtitle that
    // needs two lines at 640 reserves both, so the layout cannot squeeze the second one away.
    sub->setMinimumHeight(sub->heightForWidth(640));
    setSecondaryText(sub);
    column->addWidget(heading);
    column->addWidget(sub);
}

ZentraStartSectionLabel::ZentraStartSectionLabel(const QString& text, QWidget* parent) : QLabel(text.toUpper(), parent) {
    QFont f = StartFonts::body(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    setFont(f);
    setSecondaryText(this);
}

ZentraStartOrDivider::ZentraStartOrDivider(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // A new rule for each call, as a widget can sit in a layout only once. Both get stretch 1
    // below, which keeps the word in the middle.
    const auto line = [this] {
        auto* h = new PaintedFill([](const QWidget* w) { return StartColors::primary(w, 0.1); }, this);
        h->setFixedHeight(1);
        h->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return h;
    };
    auto* label = new QLabel(text, this);
    label->setFont(StartFonts::callout());
    setTertiaryText(label);
    row->addWidget(line(), 1);
    row->addWidget(label);
    row->addWidget(line(), 1);
}

ZentraStartHeroCard::ZentraStartHeroCard(ZentraStartTheme theme, const QString& kicker, const QString& title,
                                         std::vector<HeroStep> steps, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);
    auto* k = new QLabel(kicker.toUpper(), this);
    k->setObjectName(QStringLiteral("heroKicker"));
    QFont kf = StartFonts::callout(QFont::Bold);
    kf.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    k->setFont(kf);
    QPalette kp = k->palette();
    kp.setColor(QPalette::WindowText, StartColors::accent(theme));
    k->setPalette(kp);
    auto* t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("heroTitle"));
    t->setFont(StartFonts::title2(QFont::Bold));
    t->setWordWrap(true);
    column->addWidget(k);
    column->addSpacing(6);
    column->addWidget(t);
    column->addSpacing(12);
    auto* list = new QVBoxLayout();
    list->setSpacing(11);
    // Needed as a fixed value because it goes into the steps' markup below; the page builds its
    // panel again on a palette change, which renews it.
    const QColor secondary = StartColors::primary(parent, 0.62);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto* row = new QHBoxLayout();
        row->setSpacing(11);
        // Steps count from 1, so index 0 shows 1. Top alignment keeps the badge by the first line
        // when the text wraps.
        row->addWidget(new StepBadge(static_cast<int>(i + 1), StartColors::accent(theme), this), 0, Qt::AlignTop);
        auto* text = new QLabel(this);
        text->setObjectName(QStringLiteral("heroStep"));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setFont(StartFonts::body());
        // The texts are escaped because the label reads rich text, where a bare & or < has a
        // meaning of its own. One arg call with three values fills the places together, so a %1
        // inside a step's text is left as it is. HexArgb keeps the colour's alpha, which the plain
        // name would drop.
        text->setText(QStringLiteral("<span style=\"font-weight:600\">%1:</span> <span style=\"color:%2\">%3</span>")
                          .arg(steps[i].bold.toHtmlEscaped(), secondary.name(QColor::HexArgb), steps[i].detail.toHtmlEscaped()));
        text->setAccessibleName(steps[i].bold + QStringLiteral(": ") + steps[i].detail);
        row->addWidget(text, 1);
        list->addLayout(row);
    }
    column->addLayout(list);
    // Takes up spare height when the card is stretched beside a taller neighbour, so the steps
    // stay together at the top.
    column->addStretch(1);
}

void ZentraStartHeroCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 14, 14);
    p.fillPath(path, StartColors::heroBackground(theme_, this, r));
    p.setPen(QPen(StartColors::heroBorder(theme_, this), 1));
    // Stroked after the fill so that the border is not covered. The painter has no brush set, so
    // this draws the outline alone.
    p.drawPath(path);
}

}  // namespace zentra
