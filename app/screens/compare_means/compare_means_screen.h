#pragma once

// Compare Means in the window: the screen (header, test picker, result cards and action bar) and
// its setup panel, each bound to the window's state. registerCompareScreens() puts both into the
// screen registry.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeCompareMeansScreen(const ScreenContext& context);
QWidget* makeCompareMeansSetup(const ScreenContext& context);
void registerCompareScreens(ScreenRegistry& registry);

}  // namespace zentra
