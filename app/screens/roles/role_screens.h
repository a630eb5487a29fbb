#pragma once

// The instrument map, the variable types guide, the data quality screen and the demographics
// card, each bound to the window's state. registerRoleScreens() puts the screens into the
// window's registry.

#include "app/shell/screen_registry.h"

class QWidget;

namespace zentra {

void registerRoleScreens(ScreenRegistry& registry);

QWidget* makeInstrumentMapScreen(const ScreenContext& context);
QWidget* makeVariableTypesScreen(const ScreenContext& context);
QWidget* makeDataQualityScreen(const ScreenContext& context);

}  // namespace zentra
