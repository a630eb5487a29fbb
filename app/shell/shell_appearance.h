#pragma once

// The appearance and surface settings as the running application sees them: changing one stores
// it and takes effect in every window at once (the Settings window included), and windows that
// paint with a setting hear of the change.

#include "app/state/shell_preferences.h"

#include <QObject>

namespace zentra {

class ShellAppearance final : public QObject {
    Q_OBJECT
public:
    static ShellAppearance& instance();

    // Puts the stored appearance on the application (at start-up).
    static void applyStored();

    void setAppearanceRaw(const QString& raw);
    void setUseAdaptiveSurfaces(bool on);
    void setShowRecommendationsOnLaunch(bool on);

signals:
    void changed();

private:
    using QObject::QObject;
};

}  // namespace zentra
