#pragma once

// The mediation and moderation screen and the survival screen in the window: each results page
// and its setup panel bound to the window's state.

#include "app/shell/screen_registry.h"

namespace zentra {

QWidget* makeMediationScreen(const ScreenContext& context);
QWidget* makeMediationSetup(const ScreenContext& context);
QWidget* makeSurvivalScreen(const ScreenContext& context);
QWidget* makeSurvivalSetup(const ScreenContext& context);

void registerMediationSurvivalScreens(ScreenRegistry& registry);

}  // namespace zentra
