#include "app/state/screens/family_formatters.h"

#include "core/model/text.h"

#include <cmath>

namespace zentra {

QString famP(double p) {
    if (!std::isfinite(p)) return QStringLiteral("--");
    if (p < 0.001) return QStringLiteral("< .001");
    QString text = QString::fromStdString(Text::formatFixed(p, 3));
    if (text.startsWith(QLatin1Char('0'))) text.remove(0, 1);
    return QStringLiteral("= ") + text;
}

QString famN(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    return QString::fromStdString(Text::formatFixed(value, decimals));
}

}  // namespace zentra
