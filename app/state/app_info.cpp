#include "app/state/app_info.h"

namespace zentra {

QString AppInfo::displayName() { return QStringLiteral("Zentra"); }

QString AppInfo::supportFolderName() { return QStringLiteral("VeritraceZentra"); }

}  // namespace zentra
