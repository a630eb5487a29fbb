#pragma once

// The mediation and moderation screen in the window: its results page and setup panel bound to the window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeMediationScreen(const ScreenContext& context);
QWidget* makeMediationSetup(const ScreenContext& context);

void registerMediationScreen(ScreenRegistry& registry);

}  // namespace zentra
