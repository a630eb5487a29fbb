/*
 * Supplies the application's fixed names and version, and detects lab mode by searching the launch
 * arguments.
 */
#include "app/state/app_info.h"

#include <QCoreApplication>

namespace zentra {

QString AppInfo::displayName() { return QStringLiteral("Zentra"); }

QString AppInfo::supportFolderName() { return QStringLiteral("VeritraceZentra"); }

QString AppInfo::version() { return QStringLiteral("0.9.92"); }

QString AppInfo::labArgument() { return QStringLiteral("-ZentraNavigationSplitShellSpike"); }

bool AppInfo::labMode(const QStringList& arguments) { return arguments.contains(labArgument(), Qt::CaseSensitive); }

bool AppInfo::labMode() {
    // The instance is tested first because arguments() needs an existing application object.
    return QCoreApplication::instance() && labMode(QCoreApplication::arguments());
}

}  // namespace zentra
