/*
 * Builds the painted and laid-out pieces that the workspace screens are put together from. The
 * paint routines choose light or dark colours by the lightness of the widget's own window colour,
 * so no caller has to pass the appearance in. Text sizes are factors of the widget's font. Tiles
 * and lines embed a glyph, and the empty state is a line with an optional button under it, so the
 * line's icon size and spacing also decide that button's indent. Screens fill a card through the
 * layout it hands out.
 */
#include "app/screens/workspace/workspace_blocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace zentra::WorkspaceBlocks {

namespace {

// Judges by the palette instead of a setting: a window colour with a lightness below 0.5 counts as
// dark, exactly 0.5 as light.
bool isDark(const QWidget* w) { return w->palette().color(QPalette::Window).lightnessF() < 0.5; }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

QColor cardFill(const QWidget* w) { return isDark(w) ? QColor(0x26, 0x29, 0x30) : QColor(0xFF, 0xFF, 0xFF); }
QColor tileFill(const QWidget* w) { return isDark(w) ? QColor(0x2E, 0x32, 0x3A) : QColor(0xF4, 0xF6, 0xFA); }

// The base font must be sized in points, because pointSizeF() is -1 for a font sized in pixels and
// Qt rejects a negative size. A 10 point base with factor 1.15 gives 11.5 points.
QFont scaled(const QFont& base, double factor, QFont::Weight weight) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * factor);
    f.setWeight(weight);
    return f;
}

}  // namespace

QColor brandBlue(const QWidget* w) { return isDark(w) ? QColor(0x4C, 0x8D, 0xF6) : QColor(0x1F, 0x5F, 0xD6); }
QColor cautionOrange() { return QColor(0xF0, 0x8C, 0x00); }
// A thin veil of white or black instead of a fixed grey, so the line takes on the fill beneath it:
// 31 of 255 is about 12 % opacity, 20 about 8 %.
QColor hairline(const QWidget* w) { return isDark(w) ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 20); }

QColor tintColor(EvidenceTint tint, const QWidget* w) {
    // There is no default label, so a compiler that checks enum switches can point out a tint
    // added later; the return below catches a value outside the enum.
    switch (tint) {
        case EvidenceTint::brand: return brandBlue(w);
        case EvidenceTint::orange: return cautionOrange();
        case EvidenceTint::grey: return QColor(0x8A, 0x8F, 0x98);
    }
    return brandBlue(w);
}

Glyph::Glyph(QString symbol, EvidenceTint tint, int size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint) {
    // A fixed square, because paintEvent() uses the width as the scale of both axes.
    setFixedSize(size, size);
}

void Glyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = tintColor(tint_, this);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c, 0.16));
    p.drawEllipse(r);
    // The stroke grows with the glyph but stays at least 1.6 wide. Size 26 leaves s = 24 and a
    // stroke of 2.0; size 18 leaves s = 16, where 1.33 is raised to 1.6.
    QPen pen(c, std::max(1.6, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF o = r.topLeft();
    // Maps fractions of the disc to widget coordinates, so each symbol is drawn once for all
    // sizes. With size 26, at(0.5, 0.5) is (1 + 12, 1 + 12) = (13, 13), the centre.
    auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
    // Most symbols are matched by prefix, so names with a suffix share one drawing; "info.circle"
    // and "sum" must match exactly, otherwise they end in the dot of the last branch.
    if (symbol_.startsWith(QLatin1String("exclamationmark"))) {
        QPainterPath tri;
        tri.moveTo(at(0.5, 0.22));
        tri.lineTo(at(0.8, 0.74));
        tri.lineTo(at(0.2, 0.74));
        tri.closeSubpath();
        p.drawPath(tri);
        p.drawLine(at(0.5, 0.4), at(0.5, 0.56));
        // With the round cap set above, a single point comes out as a round dot as wide as the
        // stroke.
        p.drawPoint(at(0.5, 0.65));
    } else if (symbol_.startsWith(QLatin1String("checkmark"))) {
        p.drawPolyline(QList<QPointF>{at(0.3, 0.52), at(0.45, 0.66), at(0.72, 0.36)});
    } else if (symbol_ == QLatin1String("info.circle")) {
        p.drawLine(at(0.5, 0.46), at(0.5, 0.7));
        p.drawPoint(at(0.5, 0.33));
    } else if (symbol_.startsWith(QLatin1String("arrow.right"))) {
        p.drawLine(at(0.3, 0.5), at(0.7, 0.5));
        p.drawPolyline(QList<QPointF>{at(0.55, 0.35), at(0.7, 0.5), at(0.55, 0.65)});
    } else if (symbol_.startsWith(QLatin1String("quote"))) {
        // The brush was cleared for the outlined symbols, so the filled dots have to set it again.
        p.setBrush(c);
        p.drawEllipse(at(0.38, 0.45), s * 0.07, s * 0.07);
        p.drawEllipse(at(0.62, 0.45), s * 0.07, s * 0.07);
        p.drawLine(at(0.36, 0.5), at(0.32, 0.64));
        p.drawLine(at(0.6, 0.5), at(0.56, 0.64));
    } else if (symbol_ == QLatin1String("sum")) {
        p.drawPolyline(QList<QPointF>{at(0.68, 0.3), at(0.34, 0.3), at(0.52, 0.5), at(0.34, 0.7), at(0.68, 0.7)});
    } else {
        p.setBrush(c);
        p.drawEllipse(r.center(), s * 0.1, s * 0.1);
    }
}

Card::Card(const QString& title, const QString& tag, QWidget* parent) : QFrame(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 16, 18, 18);
    outer->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setFont(scaled(font(), 1.15, QFont::DemiBold));
    header->addWidget(titleLabel);
    if (!tag.isEmpty()) {
        auto* tagLabel = new QLabel(tag, this);
        tagLabel->setObjectName(QStringLiteral("cardTag"));
        tagLabel->setFont(scaled(font(), 0.82, QFont::DemiBold));
        // The tag's colours are written into its style sheet here, once, while the card's fill and
        // border are looked up at each paint.
        const QColor blue = brandBlue(this);
        // The background needs the #AARRGGBB form, since the plain colour name would drop the 14 %
        // opacity. The object name in the selector keeps the rule to this label.
        tagLabel->setStyleSheet(QStringLiteral("QLabel#cardTag { color: %1; background: %2; border-radius: 9px; padding: 2px 9px; }")
                                    .arg(blue.name(), withAlpha(blue, 0.14).name(QColor::HexArgb)));
        header->addWidget(tagLabel);
    }
    header->addStretch();
    outer->addLayout(header);
    // Nested in the card's own layout, so widgets added through body() become children of the card
    // and are deleted with it.
    body_ = new QVBoxLayout;
    body_->setSpacing(10);
    outer->addLayout(body_);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel border on whole pixels: on a 100 wide card the
    // path starts at 0.5 and the stroke covers 0 to 1, instead of being half cut off at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, cardFill(this));
    p.setPen(QPen(hairline(this), 1.0));
    p.drawPath(path);
}

Tile::Tile(const DescriptivesTile& tile, QWidget* parent) : QFrame(parent) {
    // Joins title and value, as in "Mean: 3.2", so that assistive tools announce the tile as one
    // item.
    setAccessibleName(tile.title + QStringLiteral(": ") + tile.value);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(3);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(tile.title, this);
    title->setFont(scaled(font(), 0.88, QFont::DemiBold));
    title->setForegroundRole(QPalette::PlaceholderText);
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new Glyph(tile.icon, EvidenceTint::brand, 18, this));
    layout->addLayout(top);
    auto* value = new QLabel(tile.value, this);
    QFont valueFont = scaled(font(), 1.7, QFont::DemiBold);
    valueFont.setStyleHint(QFont::SansSerif);
    value->setFont(valueFont);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(value);
    auto* detail = new QLabel(tile.detail, this);
    detail->setFont(scaled(font(), 0.85, QFont::Normal));
    detail->setForegroundRole(QPalette::PlaceholderText);
    detail->setWordWrap(false);
    layout->addWidget(detail);
    // In a parent layout an explicit minimum takes the place of the one the labels ask for, so a
    // row can narrow the tile to 150 whatever its text.
    setMinimumWidth(150);
}

void Tile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, tileFill(this));
}

QWidget* line(const DescriptivesLine& data, QWidget* parent) {
    // With a null parent the row belongs to the caller until a layout or another widget takes it
    // in.
    auto* row = new QWidget(parent);
    row->setAccessibleName(data.title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    // Top alignment keeps the icon beside the title when the detail wraps over several lines.
    layout->addWidget(new Glyph(data.icon, data.tint, 26, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(data.title, row);
    title->setFont(scaled(row->font(), 1.0, QFont::DemiBold));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* detail = new QLabel(data.detail, row);
    detail->setWordWrap(true);
    detail->setForegroundRole(QPalette::PlaceholderText);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(title);
    texts->addWidget(detail);
    // The stretch gives the texts all the remaining width, which is what the wrapping detail is
    // laid out in.
    layout->addLayout(texts, 1);
    return row;
}

QWidget* emptyState(const DescriptivesEmptyState& state, QWidget* parent, const std::function<void()>& onButton) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    // The braces fill the line's fields by position, so their order has to match the struct: icon,
    // title, detail, tint.
    layout->addWidget(line({state.icon, state.title, state.detail, EvidenceTint::orange}, box));
    if (!state.buttonLabel.isEmpty()) {
        auto* button = new QPushButton(state.buttonLabel, box);
        button->setDefault(true);
        button->setCursor(Qt::PointingHandCursor);
        const QColor blue = brandBlue(box);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 7px; "
                                             "padding: 6px 16px; font-weight: 600; } QPushButton:hover { background: %2; }")
                                  .arg(blue.name(), blue.darker(115).name()));
        // The callback is copied into the connection, so the caller's object may go away first. It
        // is called unchecked and must hold a function whenever the state has a button label. With
        // the box as context, the connection ends when the box is destroyed.
        QObject::connect(button, &QPushButton::clicked, box, [onButton] { onButton(); });
        auto* buttons = new QHBoxLayout;
        // The indent puts the button under the line's text: 26 for the icon plus 12 of spacing is
        // 38.
        buttons->setContentsMargins(38, 0, 0, 0);
        buttons->addWidget(button);
        buttons->addStretch();
        layout->addLayout(buttons);
    }
    return box;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(scaled(label->font(), 0.85, QFont::Bold));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* secondary(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace zentra::WorkspaceBlocks
