#pragma once

// The Group Patterns screen, bound to the window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeGroupPatternsScreen(const ScreenContext& context);

void registerGroupPatternsScreen(ScreenRegistry& registry);

}  // namespace zentra
