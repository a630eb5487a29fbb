/*
 * Decides from the text alone, with no name lookup, whether a host is loopback; whatever fits no
 * accepted form yields false.
 */
#include "app/state/loopback_host.h"

#include <QStringList>

namespace zentra {

bool isLoopbackHost(const QString& host) {
    const QString name = host.toLower();
    if (name == QLatin1String("localhost") || name == QLatin1String("::1") || name == QLatin1String("[::1]")) return true;
    const QStringList parts = name.split(u'.');
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || value < 0 || value > 255) return false;
        // toInt also accepts a sign, so "+1" would pass the range test without this digit check.
        for (QChar c : part)
            if (c < u'0' || c > u'9') return false;
    }
    return parts.front().toInt() == 127;
}

}  // namespace zentra
