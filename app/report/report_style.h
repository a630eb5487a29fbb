#pragma once

// Character and paragraph formats of the report document. Lengths are in points: the writers
// lay the document out on a 72-dpi device, so one document unit is one point on paper.

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>

namespace zentra::ReportStyle {

enum class Weight { Regular, Bold, Italic };

// The system font at a size; the family is left to the document's default font.
QTextCharFormat font(double points, Weight weight = Weight::Regular);
QTextCharFormat font(double points, Weight weight, const QColor& colour);
QTextBlockFormat spaceAfter(double points);

// Text colours. The plain label colour is left unset so the text follows the palette.
QColor secondaryLabel();
QColor systemOrange();
// Colour of the rules of APA tables.
QColor ruleColour();

}  // namespace zentra::ReportStyle
