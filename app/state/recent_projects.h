#pragma once

// The recent-project list shared by every window: file paths in the settings under
// "vt.recentProjects", newest first, no duplicates, at most eight. A file that has gone missing
// stays in the stored list (it may come back) but is not offered.

#include "app/state/services.h"

#include <QString>
#include <QStringList>

namespace zentra::RecentProjects {

inline const QString kListKey = QStringLiteral("vt.recentProjects");
inline constexpr int kMaximum = 8;

// The stored list; an unset or unreadable value is the empty list.
QStringList storedPaths(const SettingsStore& settings);
// Moves or puts the path at the front and keeps the first eight.
void remember(SettingsStore& settings, const QString& path);
// The stored paths, in order, whose file or folder exists now.
QStringList existingPaths(const SettingsStore& settings);

}  // namespace zentra::RecentProjects
