#pragma once

// The prepare-data screen, bound to the window's state. registerPrepareScreens() puts it into
// the window's registry.

#include "app/screens/screen_registry.h"

namespace zentra {

void registerPrepareScreens(ScreenRegistry& registry);

}  // namespace zentra
