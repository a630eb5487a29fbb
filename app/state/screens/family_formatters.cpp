/*
 * Formats statistics as fixed-decimal text with "--" for non-finite values; the bounded form
 * passes the plain one through the zero stripper.
 */
#include "app/state/screens/family_formatters.h"

#include "core/model/text.h"

#include <cmath>

namespace zentra {

QString famP(double p) {
    if (!std::isfinite(p)) return QStringLiteral("--");
    if (p < 0.001) return QStringLiteral("< .001");
    QString text = QString::fromStdString(Text::formatFixed(p, 3));
    // A p that rounded up to 1.000 starts with 1 and keeps every digit.
    if (text.startsWith(QLatin1Char('0'))) text.remove(0, 1);
    return QStringLiteral("= ") + text;
}

QString famN(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    return QString::fromStdString(Text::formatFixed(value, decimals));
}

QString famBounded(double value, int decimals) { return noLeadingZero(famN(value, decimals)); }

QString noLeadingZero(QString text) {
    // The point is part of the test, so a bare "0" stays.
    if (text.startsWith(QLatin1String("0."))) return text.mid(1);
    if (text.startsWith(QLatin1String("-0."))) return QLatin1Char('-') + text.mid(2);
    return text;
}

}  // namespace zentra
