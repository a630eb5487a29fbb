#pragma once

// The Settings window's appearance and lab options, and the store of tips the user has closed.
// Both live in the user's settings (QSettings with the application's default location).

#include <QString>

#include <optional>

namespace zentra {

struct ShellPreferences {
    // "system", "light" or "dark"; any other stored text follows the system.
    static QString appearanceKey() { return QStringLiteral("zentra.spike.appearance"); }
    // Lab mode only: open the recommendations panel when a window's workspace first appears.
    static QString showRecommendationsOnLaunchKey() { return QStringLiteral("zentra.spike.showRecommendationsOnLaunch"); }
    // Paint the window behind the content in the palette's window colour (true) or in the
    // application's own background pair (false).
    static QString useAdaptiveSurfacesKey() { return QStringLiteral("zentra.spike.useAdaptiveSurfaces"); }

    QString appearanceRaw = QStringLiteral("system");
    bool showRecommendationsOnLaunch = false;
    bool useAdaptiveSurfaces = true;

    // The stored values, each missing one at its default.
    static ShellPreferences read();
    void write() const;

    // The launch setting counts only in lab mode; out of it the stored value is kept, unused.
    bool opensRecommendationsOnLaunch(bool labMode) const { return labMode && showRecommendationsOnLaunch; }
};

// The tips the user has closed: a closed tip never shows again, also in later runs.
namespace TipStore {

// The one tip: over the toolbar's Import button.
inline QString importDataTip() { return QStringLiteral("importDataTip"); }

bool isClosed(const QString& tip);
void close(const QString& tip);

// Sets the store up for this run (tips show as soon as their button is on screen, with no pacing
// between them) and checks that the settings file can keep what it is told. Nothing when that
// worked, else why not, in words for the log.
std::optional<QString> setUp();

}  // namespace TipStore

}  // namespace zentra
