#pragma once

// The instrument map screen, bound to the window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeInstrumentMapScreen(const ScreenContext& context);

void registerInstrumentMapScreen(ScreenRegistry& registry);

}  // namespace zentra
