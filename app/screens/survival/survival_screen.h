#pragma once

// The survival screen in the window: its results page and setup panel bound to the window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeSurvivalScreen(const ScreenContext& context);
QWidget* makeSurvivalSetup(const ScreenContext& context);

void registerSurvivalScreen(ScreenRegistry& registry);

}  // namespace zentra
