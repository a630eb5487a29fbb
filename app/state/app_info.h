#pragma once

#include <QString>
#include <QStringList>

namespace zentra {

// Names the application presents and stores its files under.
struct AppInfo {
    static QString displayName();
    static QString supportFolderName();
    // The version the About window, the start page and the lab panels show.
    static QString version();
    // The launch argument that turns on the lab chrome for the whole run; it must match an
    // argument exactly (a longer or shorter argument does not count).
    static QString labArgument();
    static bool labMode(const QStringList& arguments);
    // Lab mode of this process, from QCoreApplication::arguments() (false before the application exists).
    static bool labMode();
};

}  // namespace zentra
