#pragma once

// The start page's own colours: light/dark pairs resolved for the widget being painted, the
// blue and orange accent themes of its hero cards and drop zones, the fixed tag colours, and the
// soft card surface (two shadows, fill, hairline) that its clickable cards share.

#include "app/kit/palette.h"
#include "app/state/recent_project_summaries.h"
#include "app/state/screens/start_page_presenter.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>

class QPainter;
class QRectF;
class QWidget;

namespace zentra {

enum class ZentraStartTheme { blue, orange };

namespace StartColors {

// Picks the dark value when the widget is drawn dark.
QColor pick(const QWidget* w, QColor light, QColor dark);
QColor rgb(Rgb value);

QColor navyText(const QWidget* w);
QColor chipBackground(StartChip chip, const QWidget* w);
QColor chipIcon(StartChip chip, const QWidget* w);
QColor tag(TagTone tone);

QColor accent(ZentraStartTheme theme);
QColor accentSoft(ZentraStartTheme theme, const QWidget* w);
QColor heroBorder(ZentraStartTheme theme, const QWidget* w);
QColor dropBorder(ZentraStartTheme theme, const QWidget* w);
// From the top-leading to the bottom-trailing corner of `rect`.
QLinearGradient heroBackground(ZentraStartTheme theme, const QWidget* w, const QRectF& rect);
// From top to bottom.
QLinearGradient dropBackground(ZentraStartTheme theme, const QWidget* w, const QRectF& rect);
QLinearGradient thumbFace(const QWidget* w, const QRectF& rect);
// Row 0 is the header, column 0 below it the index column, the rest plain cells.
QColor miniGridCell(int row, int col, const QWidget* w);

// The primary text colour at an opacity (hairlines, outlines).
QColor primary(const QWidget* w, double opacity);

}  // namespace StartColors

// Text styles of the start page, as pixel sizes of the kit font.
namespace StartFonts {
QFont title(QFont::Weight weight = QFont::DemiBold);     // page titles
QFont title2(QFont::Weight weight = QFont::DemiBold);    // drop zone and hero titles
QFont title3(QFont::Weight weight = QFont::Normal);      // subtitles
QFont body(QFont::Weight weight = QFont::Normal);
QFont callout(QFont::Weight weight = QFont::Normal);
QFont subheadline(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
}  // namespace StartFonts

// The margin every soft card leaves around itself for its shadows.
inline constexpr int kCardShadowMargin = 6;

// Black at 4 % (radius 2, 1 down) and 6 % (radius 10, 3 down) under a rounded card, then its
// fill and a 1-point hairline.
void paintSoftCard(QPainter& p, const QRectF& card, qreal radius, const QBrush& fill, const QColor& line,
                   qreal lineWidth = 1.0);

}  // namespace zentra
