#pragma once

// The correlation family screen and its setup panel, bound to the window's state.

#include "app/screens/screen_registry.h"

namespace zentra {

void registerCorrelationScreen(ScreenRegistry& registry);

}  // namespace zentra
