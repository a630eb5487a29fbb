/*
 * Stores a changed setting first and emits changed last, so a listener that rereads the settings
 * finds the new value. A new appearance is also applied to the application between those two
 * steps.
 */
#include "app/shell/shell_appearance.h"

#include "app/kit/palette.h"

#include <QApplication>
#include <QSettings>

namespace zentra {

ShellAppearance& ShellAppearance::instance() {
    // The application object must exist before the first call, since qApp becomes the parent.
    static ShellAppearance* shared = new ShellAppearance(qApp);
    return *shared;
}

void ShellAppearance::applyStored() {
    // Without a QApplication, as in a console process, the cast gives null and nothing is applied.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyAppearance(*app, appearanceSettingFromRaw(ShellPreferences::read().appearanceRaw));
}

void ShellAppearance::setAppearanceRaw(const QString& raw) {
    QSettings().setValue(ShellPreferences::appearanceKey(), raw);
    applyStored();
    emit changed();
}

void ShellAppearance::setUseAdaptiveSurfaces(bool on) {
    QSettings().setValue(ShellPreferences::useAdaptiveSurfacesKey(), on);
    emit changed();
}

void ShellAppearance::setShowRecommendationsOnLaunch(bool on) {
    QSettings().setValue(ShellPreferences::showRecommendationsOnLaunchKey(), on);
    emit changed();
}

}  // namespace zentra
