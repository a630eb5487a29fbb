#pragma once

#include <QString>

namespace zentra {

// Names the application presents and stores its files under.
struct AppInfo {
    static QString displayName();
    static QString supportFolderName();
};

}  // namespace zentra
