/*
 * Turns statistics into display text. Number conversion goes through one local helper, which
 * ignores the process locale, drops the sign of a rounded zero and gives "--" when the text cannot
 * be written. The general and bounded formatters reject missing and non-finite values before using
 * it, while the Bayes factor and p-value texts add their own thresholds and wording on top.
 * Nothing here keeps state, so calls may come in any order.
 */
#include "app/kit/formatters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace zentra {

namespace {

// printf-style "%.Nf" without the process locale.
QString fixed(double value, int decimals) {
    // The largest finite double has 309 digits before the point, so 400 characters leave room for
    // a sign, the point and dozens of decimals.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    // Asking for more decimals than the buffer can hold ends here as "--" instead of cut-off
    // digits.
    if (result.ec != std::errc{}) return QStringLiteral("--");
    const char* first = buffer.data();
    const char* last = result.ptr;
    // A value that rounds to zero reads "0.000", never "-0.000".
    if (*first == '-' && std::all_of(first + 1, last, [](char c) { return c == '0' || c == '.'; })) ++first;
    return QString::fromLatin1(first, static_cast<qsizetype>(last - first));
}

}  // namespace

QString vtFmt(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return QStringLiteral("--");
    return fixed(*value, decimals);
}

QString vtFmtBounded(std::optional<double> value, int decimals) {
    QString text = vtFmt(value, decimals);
    // Works on the finished text, so rounding is already settled: 0.9996 with 3 decimals arrives
    // as "1.000" and keeps its digit, while "0.500" becomes ".500".
    if (text.startsWith(QLatin1String("0."))) return text.mid(1);
    if (text.startsWith(QLatin1String("-0."))) return QLatin1Char('-') + text.mid(2);
    return text;
}

QString bayesFactorText(double bf10, double logBF10) {
    if (std::isnan(bf10)) return QStringLiteral("BF10 not available");
    // The divisor is ln 10, so logBF10 must be a natural logarithm: 20 gives 8.686 and reads
    // "10^8.7". The exponent form needs only the logarithm, so it still works where bf10 itself
    // has overflowed or dropped to zero.
    const double log10 = logBF10 / 2.302585092994046;
    if (std::fabs(log10) >= 6) return QStringLiteral("BF10 = 10^") + fixed(log10, 1);
    if (bf10 >= 100) return QStringLiteral("BF10 = ") + fixed(bf10, 0);
    if (bf10 >= 0.01) return QStringLiteral("BF10 = ") + fixed(bf10, 2);
    return QStringLiteral("BF10 = ") + fixed(bf10, 4);
}

QString bayesEvidencePhrase(double bf10, const QString& alternative, const QString& null) {
    // A NaN factor would otherwise pass every "below" test as false and read as extreme
    // evidence for the null.
    if (std::isnan(bf10)) return QStringLiteral("not available");
    const bool favoursAlternative = bf10 >= 1;
    // A factor below 1 is inverted so that one scale serves both hypotheses: 0.2 becomes 5,
    // "moderate" evidence for the null. Each limit belongs to the stronger word, so exactly 3 is
    // already "moderate".
    const double k = favoursAlternative ? bf10 : 1.0 / bf10;
    if (!(k >= 1)) return QStringLiteral("no evidence either way");
    const char* category = k < 3     ? "anecdotal"
                           : k < 10  ? "moderate"
                           : k < 30  ? "strong"
                           : k < 100 ? "very strong"
                                     : "extreme";
    return QString::fromLatin1(category) + QStringLiteral(" evidence for ") +
           (favoursAlternative ? alternative : null);
}

QString assumptionStatisticText(const QString& label, double statistic, std::optional<double> pValue) {
    QString text = label + QStringLiteral(" = ") + fixed(statistic, 3);
    if (!pValue) return text;
    text += QStringLiteral(", p ");
    // The unrounded p is tested, so 0.0009 reads "< .001" although it would round to .001; exactly
    // 0.001 reads "= .001".
    if (*pValue < 0.001) return text + QStringLiteral("< .001");
    QString p = fixed(*pValue, 3);
    if (p.startsWith(QLatin1Char('0'))) p = p.mid(1);
    return text + QStringLiteral("= ") + p;
}

}  // namespace zentra
