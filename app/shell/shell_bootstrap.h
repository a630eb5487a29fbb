#pragma once

// What the application does first, once per process before any window exists: set up the tip
// store and say in the log that the application is starting and how that went.

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <optional>

namespace zentra::ShellBootstrap {

// "<application identifier>.bootstrap".
const QLoggingCategory& logCategory();

// Logs the start, sets up the tip store through `setUp` (nothing = it worked, else why not) and
// logs the outcome. A failure is only logged: start-up goes on.
void configure(const std::function<std::optional<QString>()>& setUp);
void configure();

}  // namespace zentra::ShellBootstrap
