/*
 * Reads and writes the preferences and the closed tips through QSettings objects made anew in each
 * call, so the calls share nothing but the store. The application's organization and name must be
 * set before the first call, since a default QSettings takes its location from them.
 */
#include "app/state/shell_preferences.h"

#include <QSettings>

namespace zentra {

namespace {

QString tipClosedKey(const QString& tip) { return QStringLiteral("zentra.tips.") + tip + QStringLiteral(".closed"); }

}  // namespace

ShellPreferences ShellPreferences::read() {
    const QSettings settings;
    ShellPreferences p;
    // The fresh object's own member values serve as fallbacks, so a default is defined only in the
    // struct.
    p.appearanceRaw = settings.value(appearanceKey(), p.appearanceRaw).toString();
    p.showRecommendationsOnLaunch = settings.value(showRecommendationsOnLaunchKey(), p.showRecommendationsOnLaunch).toBool();
    p.useAdaptiveSurfaces = settings.value(useAdaptiveSurfacesKey(), p.useAdaptiveSurfaces).toBool();
    return p;
}

void ShellPreferences::write() const {
    QSettings settings;
    settings.setValue(appearanceKey(), appearanceRaw);
    settings.setValue(showRecommendationsOnLaunchKey(), showRecommendationsOnLaunch);
    settings.setValue(useAdaptiveSurfacesKey(), useAdaptiveSurfaces);
}

namespace TipStore {

bool isClosed(const QString& tip) { return QSettings().value(tipClosedKey(tip), false).toBool(); }

void close(const QString& tip) {
    QSettings settings;
    settings.setValue(tipClosedKey(tip), true);
    settings.sync();
}

std::optional<QString> setUp() {
    QSettings settings;
    if (settings.status() == QSettings::FormatError)
        return QStringLiteral("the settings file %1 could not be read").arg(settings.fileName());
    settings.setValue(QStringLiteral("zentra.tips.displayFrequency"), QStringLiteral("immediate"));
    // setValue only changes the value in memory; sync writes it out, so the status tested next
    // reflects the actual write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("the settings file %1 could not be written").arg(settings.fileName());
    return std::nullopt;
}

}  // namespace TipStore

}  // namespace zentra
