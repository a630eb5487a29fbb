/*
 * Builds the report's text formats and fixed colours; each format sets just the properties named
 * here and leaves the rest to the document.
 */
#include "app/report/report_style.h"

namespace zentra::ReportStyle {

QTextCharFormat font(double points, Weight weight) {
    QTextCharFormat format;
    format.setFontPointSize(points);
    // Weight drives two properties: Italic has normal weight and Bold is upright, so the two never
    // combine.
    format.setFontWeight(weight == Weight::Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(weight == Weight::Italic);
    return format;
}

QTextCharFormat font(double points, Weight weight, const QColor& colour) {
    QTextCharFormat format = font(points, weight);
    format.setForeground(colour);
    return format;
}

QTextBlockFormat spaceAfter(double points) {
    QTextBlockFormat format;
    format.setBottomMargin(points);
    return format;
}

QColor secondaryLabel() { return QColor(0x86, 0x86, 0x8B); }
QColor systemOrange() { return QColor(0xFF, 0x95, 0x00); }
QColor ruleColour() { return QColor(0, 0, 0); }

}  // namespace zentra::ReportStyle
