#pragma once

// Screens and controls name their icons by symbol ("tablecells", "plus.circle"); one table maps
// every symbol to a line icon bundled with the application. Icons are drawn in one colour, chosen
// by the caller when it paints.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QWidget;
class QRectF;

namespace zentra {

// The bundled icon file for a symbol (":/icons/<name>.svg"), or empty for an unknown symbol.
QString symbolIconPath(const QString& symbol);

// Every symbol the table knows, for checks that each one has a drawable file.
QStringList knownSymbols();

// The symbol drawn in `tint` into `rect`; an unknown symbol draws nothing.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint);

// The symbol as an icon for buttons and actions, tinted for the normal and disabled states.
QIcon symbolIcon(const QString& symbol, const QColor& tint, const QColor& disabledTint = QColor(150, 150, 150));
// The tick box of a setup list's row, ticked or not, in the mark colour of `widget`'s appearance
// (Palette::tickMark).
QIcon tickBoxIcon(bool ticked, const QWidget* widget);

// The symbols asked to be drawn (by paintSymbol or symbolIcon) that have no icon, since the
// program started, sorted: an unknown name draws nothing, so a screen asking for one shows a gap.
QStringList unknownSymbolsAsked();

}  // namespace zentra
