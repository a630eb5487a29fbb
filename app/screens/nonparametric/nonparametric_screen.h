#pragma once

// The nonparametric family screen and its setup panel, bound to the window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeNonparametricScreen(const ScreenContext& context);
QWidget* makeNonparametricSetup(const ScreenContext& context);

void registerNonparametricScreen(ScreenRegistry& registry);

}  // namespace zentra
