/*
 * Fills the About window's four texts in one call, with the locality sentence as the one that
 * depends on the argument.
 */
#include "app/state/screens/about_presenter.h"

#include "app/state/app_info.h"

namespace zentra {

AboutTexts aboutTexts(bool liveLinkRunning) {
    AboutTexts t;
    t.name = QStringLiteral("Veritrace Zentra");
    t.tagline = QStringLiteral("Native Linux statistics for survey and scale work");
    t.version = QStringLiteral("Version ") + AppInfo::version();
    // The sentence is fixed when the call is made, so a window that stays open needs a new call
    // after the link starts or stops.
    t.locality = liveLinkRunning
                     ? QStringLiteral("While the live link runs, your staged findings go to the paired tablet over "
                                      "your local network. Everything else stays on this computer.")
                     : QStringLiteral("Your data stays on this computer.");
    return t;
}

}  // namespace zentra
