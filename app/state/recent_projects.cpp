#include "app/state/recent_projects.h"

#include <QFileInfo>
#include <QVariant>

namespace zentra::RecentProjects {

QStringList storedPaths(const SettingsStore& settings) {
    const QVariant stored = settings.value(kListKey);
    if (!stored.isValid()) return {};
    // The settings file keeps a list of one path as a plain line, which reads back as a single
    // text after a restart: that is the one-entry list, not a malformed value.
    if (stored.typeId() == QMetaType::QString) {
        const QString path = stored.toString();
        return path.isEmpty() ? QStringList{} : QStringList{path};
    }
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
