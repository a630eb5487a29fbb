/*
 * Turns a semantic role (chip, tag, accent theme, card surface) into a concrete colour, gradient
 * or font, and paints the card surface shared by clickable cards. Colours with separate light and
 * dark values go through pick, which reads the appearance of the widget passed in, so the result
 * holds for that widget at that moment and has to be asked for again after an appearance change.
 * Nothing is cached and no state is shared between calls. Gradients are built from the rectangle
 * given, and paintSoftCard takes its fill and line colour from the caller instead of choosing
 * them.
 */
#include "app/screens/start/start_theme.h"

#include "app/kit/cards.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace zentra {

namespace StartColors {

QColor pick(const QWidget* w, QColor light, QColor dark) {
    return Palette::appearanceOf(w) == Appearance::dark ? dark : light;
}

// Unpacks red, green and blue from the high to the low byte of the lower 24 bits: 0x1F8A4C gives
// (31, 138, 76). Higher bits are masked away, so the colour is always opaque.
QColor rgb(Rgb value) { return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

QColor navyText(const QWidget* w) { return pick(w, QColor(26, 43, 86), QColor(232, 236, 242)); }

QColor chipBackground(StartChip chip, const QWidget* w) {
    switch (chip) {
    case StartChip::neutral: return pick(w, QColor(238, 242, 247), QColor(51, 55, 61));
    case StartChip::green: return pick(w, QColor(234, 246, 238), QColor(28, 46, 34));
    case StartChip::purple: return pick(w, QColor(243, 238, 252), QColor(42, 36, 56));
    case StartChip::orange: return pick(w, QColor(255, 240, 235), QColor(56, 38, 31));
    }
    // The switch has no default, so a compiler can warn when a new chip lacks a case. A value
    // outside the enum ends here and yields an invalid QColor.
    return {};
}

// Only the neutral icon depends on the appearance of the widget; the coloured ones keep one value
// on light and dark backgrounds.
QColor chipIcon(StartChip chip, const QWidget* w) {
    switch (chip) {
    case StartChip::neutral: return pick(w, QColor(91, 100, 114), QColor(168, 178, 192));
    case StartChip::green: return QColor(52, 199, 89);
    case StartChip::purple: return QColor(142, 92, 255);
    case StartChip::orange: return Palette::veritraceOrange();
    }
    return {};
}

QColor tag(TagTone tone) {
    switch (tone) {
    case TagTone::green: return QColor(52, 199, 89);
    case TagTone::darkGreen: return QColor(31, 138, 76);
    case TagTone::indigo: return QColor(94, 92, 230);
    case TagTone::purple: return QColor(142, 92, 255);
    case TagTone::teal: return QColor(48, 176, 199);
    case TagTone::fieldOrange: return QColor(255, 138, 43);
    case TagTone::veritraceBlue: return Palette::veritraceBlue();
    case TagTone::veritraceOrange: return Palette::veritraceOrange();
    }
    return {};
}

QColor accent(ZentraStartTheme theme) {
    return theme == ZentraStartTheme::blue ? Palette::veritraceBlue() : Palette::veritraceOrange();
}

// The orange pair is the same as the orange chip's background, so changing one without the other
// makes the two tints differ.
QColor accentSoft(ZentraStartTheme theme, const QWidget* w) {
    return theme == ZentraStartTheme::blue ? pick(w, QColor(232, 241, 255), QColor(22, 40, 62))
                                           : pick(w, QColor(255, 240, 235), QColor(56, 38, 31));
}

QColor heroBorder(ZentraStartTheme theme, const QWidget* w) {
    return theme == ZentraStartTheme::blue ? pick(w, QColor(228, 232, 240), QColor(66, 71, 79))
                                           : pick(w, QColor(243, 221, 211), QColor(90, 58, 46));
}

QColor dropBorder(ZentraStartTheme theme, const QWidget* w) {
    return theme == ZentraStartTheme::blue ? pick(w, QColor(201, 211, 224), QColor(86, 94, 106))
                                           : pick(w, QColor(240, 195, 180), QColor(122, 74, 56));
}

namespace {
// The end points are in the painter's own coordinates, not relative to the shape being filled.
// Callers must therefore pass the rectangle they paint; with another one the blend is shifted, and
// past its ends the end colours simply continue.
QLinearGradient gradient(QPointF from, QPointF to, QColor a, QColor b) {
    QLinearGradient g(from, to);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}
}  // namespace

QLinearGradient heroBackground(ZentraStartTheme theme, const QWidget* w, const QRectF& r) {
    if (theme == ZentraStartTheme::blue)
        return gradient(r.topLeft(), r.bottomRight(), pick(w, QColor(238, 243, 251), QColor(35, 40, 51)),
                        pick(w, QColor(231, 236, 246), QColor(31, 36, 46)));
    return gradient(r.topLeft(), r.bottomRight(), pick(w, QColor(253, 238, 233), QColor(50, 38, 32)),
                    pick(w, QColor(251, 231, 223), QColor(46, 33, 27)));
}

QLinearGradient dropBackground(ZentraStartTheme theme, const QWidget* w, const QRectF& r) {
    if (theme == ZentraStartTheme::blue)
        return gradient(r.topLeft(), r.bottomLeft(), pick(w, QColor(251, 253, 255), QColor(33, 38, 48)),
                        pick(w, QColor(244, 248, 255), QColor(28, 34, 44)));
    return gradient(r.topLeft(), r.bottomLeft(), pick(w, QColor(255, 252, 251), QColor(45, 36, 32)),
                    pick(w, QColor(255, 244, 240), QColor(46, 33, 28)));
}

QLinearGradient thumbFace(const QWidget* w, const QRectF& r) {
    return gradient(r.topLeft(), r.bottomLeft(), pick(w, QColor(251, 252, 254), QColor(38, 41, 46)),
                    pick(w, QColor(243, 246, 251), QColor(34, 37, 42)));
}

// The row is tested before the column, so the corner cell (0, 0) takes the header colour and not
// the index colour.
QColor miniGridCell(int row, int col, const QWidget* w) {
    if (row == 0) return pick(w, QColor(243, 244, 246), QColor(51, 55, 61));
    if (col == 0) return pick(w, QColor(247, 248, 250), QColor(46, 50, 55));
    return Palette::studioCard(w);
}

// Without a widget the base colour is black. The opacity replaces any alpha the palette colour
// had, and it must lie between 0 and 1.
QColor primary(const QWidget* w, double opacity) {
    QColor c = w ? w->palette().color(QPalette::WindowText) : QColor(Qt::black);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

}  // namespace StartColors

namespace StartFonts {
QFont title(QFont::Weight weight) { return kitFont(26, weight); }
QFont title2(QFont::Weight weight) { return kitFont(19, weight); }
QFont title3(QFont::Weight weight) { return kitFont(15, weight); }
QFont body(QFont::Weight weight) { return kitFont(13, weight); }
QFont callout(QFont::Weight weight) { return kitFont(12, weight); }
QFont subheadline(QFont::Weight weight) { return kitFont(12, weight); }
QFont caption(QFont::Weight weight) { return kitFont(10, weight); }
}  // namespace StartFonts

// Paints from back to front: shadows, fill, outline. The shadows reach outside the card rectangle,
// so the caller must leave room around it. Painter state is saved and restored, so pen, brush and
// render hints are unchanged afterwards.
void paintSoftCard(QPainter& p, const QRectF& card, qreal radius, const QBrush& fill, const QColor& line, qreal lineWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Each shadow is a few widening rounded rectangles whose alphas add up to the shadow's opacity.
    const struct {
        qreal radius;
        qreal dy;
        double opacity;
    } shadows[] = {{2, 1, 0.04}, {10, 3, 0.06}};
    for (const auto& s : shadows) {
        const int steps = s.radius <= 2 ? 2 : 5;
        for (int i = steps; i >= 1; --i) {
            // For the radius 10 shadow, i runs from 5 to 1 and grow from 6 down to 1.2. The layers
            // overlap most near the card and least at the outer edge, which gives the soft
            // falloff. The top grows by only half as much, so the shadow leans downwards.
            const qreal grow = s.radius * i / steps * 0.6;
            QColor c(0, 0, 0);
            c.setAlphaF(static_cast<float>(s.opacity / steps * 1.4));
            p.setBrush(c);
            p.drawRoundedRect(card.translated(0, s.dy).adjusted(-grow, -grow * 0.5, grow, grow), radius + grow, radius + grow);
        }
    }
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    p.fillPath(path, fill);
    p.setPen(QPen(line, lineWidth));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path in by half the line width keeps the
    // outline within the card. At width 1 the inset is 0.5, and the corner radius shrinks by the
    // same amount to stay concentric with the fill.
    const qreal inset = lineWidth / 2;
    p.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    p.restore();
}

}  // namespace zentra
