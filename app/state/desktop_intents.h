#pragma once

// The three requests the desktop may hand the application from outside: the launcher's desktop
// actions and `zentra --intent <name>` on a command line. Each is one posting on a window's
// command bus; nothing else can be asked this way, so a name not in the table does nothing.

#include "app/state/command_bus.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

struct DesktopIntent {
    QString name;   // what follows --intent, and what the intent socket carries
    QString title;  // the desktop action's name
    BusRequest request;
};

// In the order the desktop actions are listed.
const std::vector<DesktopIntent>& desktopIntents();

// The posting of an intent name, matched exactly (case-sensitive); nothing for any other text.
std::optional<BusRequest> intentRequest(const QString& name);

// The name given with "--intent <name>" or "--intent=<name>" among the process arguments; an
// empty text when the option has no value, nothing when it is absent.
std::optional<QString> intentArgument(const QStringList& arguments);

}  // namespace zentra
