#pragma once

// The variable types guide, bound to the window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeVariableTypesScreen(const ScreenContext& context);

void registerVariableTypesScreen(ScreenRegistry& registry);

}  // namespace zentra
