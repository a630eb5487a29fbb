/*
 * Turns statistics into display text with a fixed number of decimals; each public function tests
 * for non-finite input first, so NaN or infinity comes out as the shared "--" marker.
 */
#include "app/state/screens/multivariate_formatters.h"

#include <cmath>

namespace zentra::MultivariateFormat {

namespace {

const QString mvMissingText = QStringLiteral("--");

// Three decimals with one leading "0" removed (0.034 gives .034; 1 stays 1.000).
QString mvBareP(double p) {
    QString text = QString::number(p, 'f', 3);
    if (text.startsWith(QLatin1Char('0'))) text.remove(0, 1);
    return text;
}

}  // namespace

QString fmt(double value, int decimals) {
    if (!std::isfinite(value)) return mvMissingText;
    return QString::number(value, 'f', decimals < 0 ? 0 : decimals);
}

// Drops the zero before the point but keeps the sign: -0.34 at two decimals gives "-.34". The "--"
// marker matches neither prefix and passes through.
QString fmtBounded(double value, int decimals) {
    QString text = fmt(value, decimals);
    if (text.startsWith(QLatin1String("0."))) return text.mid(1);
    if (text.startsWith(QLatin1String("-0."))) return QLatin1Char('-') + text.mid(2);
    return text;
}

QString pTxt(double p) {
    if (!std::isfinite(p)) return mvMissingText;
    if (p < 0.001) return QStringLiteral("p < .001");
    return QStringLiteral("p = ") + mvBareP(p);
}

// The star is decided on the unrounded value, so 0.0496 shows as ".050*" while 0.05 shows as
// ".050".
QString pCell(double p) {
    if (!std::isfinite(p)) return mvMissingText;
    if (p < 0.001) return QStringLiteral("< .001*");
    return p < 0.05 ? mvBareP(p) + QLatin1Char('*') : mvBareP(p);
}

QString percent(double fraction) {
    if (!std::isfinite(fraction)) return mvMissingText;
    return QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%');
}

}  // namespace zentra::MultivariateFormat
