#include "app/state/recent_projects.h"

#include <QFileInfo>
#include <QVariant>

namespace zentra::RecentProjects {

QStringList storedPaths(const SettingsStore& settings) {
    const QVariant stored = settings.value(kListKey);
    if (!stored.isValid()) return {};
    // QSettings hands back a lone entry as a plain string; only a list of texts is a list here.
    if (stored.typeId() == QMetaType::QStringList) return stored.toStringList();
    if (stored.typeId() == QMetaType::QVariantList) {
        QStringList paths;
        for (const QVariant& entry : stored.toList()) {
            if (entry.typeId() != QMetaType::QString) return {};
            paths.append(entry.toString());
        }
        return paths;
    }
    return {};
}

void remember(SettingsStore& settings, const QString& path) {
    QStringList paths = storedPaths(settings);
    paths.removeAll(path);
    paths.prepend(path);
    if (paths.size() > kMaximum) paths = paths.mid(0, kMaximum);
    settings.setValue(kListKey, paths);
}

QStringList existingPaths(const SettingsStore& settings) {
    QStringList existing;
    for (const QString& path : storedPaths(settings)) {
        if (QFileInfo::exists(path)) existing.append(path);
    }
    return existing;
}

}  // namespace zentra::RecentProjects
