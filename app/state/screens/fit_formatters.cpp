/*
 * Writes numbers as text for fit results: fixed decimals for estimates, and p values cut off at
 * .001 and printed without their leading zero. The p helpers share one three-decimal formatter,
 * and medReportP edits what medPText returns, so a change to medPText's wording reaches the report
 * row too. Nothing is kept between calls except the constant dash.
 */
#include "app/state/screens/fit_formatters.h"

#include <cmath>

namespace zentra {

namespace {

const QString fitEmDash = QStringLiteral("—");

QString fitFixedText(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    return text;
}

// Three decimals without the leading zero (0.034 gives .034, 1 gives 1.000).
QString fitBareThreeDecimals(double p) {
    QString text = fitFixedText(p, 3);
    if (text.startsWith(QLatin1String("0."))) text.remove(0, 1);
    return text;
}

}  // namespace

QString fitFmt(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return fitEmDash;
    return fitFixedText(*value, decimals);
}

QString fitBounded(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return QStringLiteral("--");
    QString text = fitFixedText(*value, decimals);
    // "-0.00" is zero: no sign.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0.0) text.remove(0, 1);
    if (text.startsWith(QLatin1String("0."))) return text.mid(1);
    // Drops the two characters "-0" and puts the sign back, so "-0.25" becomes "-.25"; "-1.00"
    // does not match and stays whole.
    if (text.startsWith(QLatin1String("-0."))) return QLatin1Char('-') + text.mid(2);
    return text;
}

QString medPText(double p) {
    if (!std::isfinite(p)) return fitEmDash;
    if (p < 0.001) return QStringLiteral("p < .001");
    return QStringLiteral("p = ") + fitBareThreeDecimals(p);
}

// Below .001 there is no "= " to remove, so "p < .001" and the dash pass through unchanged.
QString medReportP(double p) { return medPText(p).replace(QStringLiteral("= "), QString()); }

QString survP(double p) {
    if (!std::isfinite(p)) return fitEmDash;
    if (p < 0.001) return QStringLiteral("< .001");
    return QStringLiteral("= ") + fitBareThreeDecimals(p);
}

QString survReportP(double p) {
    if (!std::isfinite(p)) return fitEmDash;
    if (p < 0.001) return QStringLiteral("< .001");
    return fitBareThreeDecimals(p);
}

QString fitCount(long long value) { return QString::number(value); }

}  // namespace zentra
