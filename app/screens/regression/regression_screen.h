#pragma once

// The regression family screen and its setup panel, bound to the window's state.

#include "app/screens/screen_registry.h"

namespace zentra {

void registerRegressionScreen(ScreenRegistry& registry);

}  // namespace zentra
