/*
 * Turns computed numbers into display text through the core's fixed-decimal and clean-text
 * helpers, converting their std::string results to QString. modeText formats its values with
 * statText; the functions share no state.
 */
#include "app/state/screens/workspace_formatters.h"

#include "core/describe/descriptive_statistics.h"
#include "core/model/data_variable.h"
#include "core/model/text.h"
#include "core/numerics/significance_formatting.h"

#include <QStringList>

#include <cmath>

namespace zentra {

QString statText(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return QStringLiteral("--");
    return QString::fromStdString(Text::formatFixed(*value, decimals));
}

QString pStr(double p) {
    if (!std::isfinite(p)) return QStringLiteral("p = --");
    // Tested on the unrounded p, so 0.0009996 gives "p < .001" although three decimals would round
    // it to .001.
    if (p < 0.001) return QStringLiteral("p < .001");
    QString text = QString::fromStdString(Text::formatFixed(p, 3));
    // 0.0421 becomes "0.042" and then ".042"; a value rounded up to "1.000" has no zero to drop.
    if (text.startsWith(QLatin1Char('0'))) text.remove(0, 1);
    return QStringLiteral("p = ") + text;
}

QString pClauseOf(const QString& pText) {
    return QString::fromStdString(SignificanceFormatting::pClause(pText.toStdString()));
}

QString modeText(std::span<const double> values) {
    const auto modes = DescriptiveStatistics::mode(values);
    if (!modes || modes->empty()) return QStringLiteral("none");
    if (modes->size() >= 4) return QString::number(modes->size()) + QStringLiteral(" modes");
    QStringList parts;
    for (double m : *modes) parts << statText(m, 2);
    return parts.join(QStringLiteral(", "));
}

QString storedBoundText(std::optional<double> value) {
    if (!value) return QStringLiteral("--");
    return QString::fromStdString(cleanText(*value));
}

}  // namespace zentra
