#pragma once

// The Scales & Reliability screen and its setup panel, bound to the window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeReliabilityScreen(const ScreenContext& context);
QWidget* makeReliabilitySetup(const ScreenContext& context);

void registerReliabilityScreen(ScreenRegistry& registry);

}  // namespace zentra
