#pragma once

// The Relationships workspace screen in the window, and the navigation its family screens
// (correlation, regression) share.

#include "app/screens/screen_registry.h"

#include <QString>

#include <functional>

namespace zentra {

// Moves the window to a screen named by its raw value; does nothing once the window is gone.
std::function<void(const QString&)> relationshipNavigator(const ScreenContext& context);

void registerRelationshipsScreen(ScreenRegistry& registry);

}  // namespace zentra
