#pragma once

// The Categorical Tests screen, bound to the window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeCategoricalTestsScreen(const ScreenContext& context);

void registerCategoricalTestsScreen(ScreenRegistry& registry);

}  // namespace zentra
