#pragma once

// The report section's screens in the window: Findings with its formatting panel in the
// inspector, the technical appendix and "Share & export", each bound to the window's state.

#include "app/screens/screen_registry.h"

namespace zentra {

// Adds the three screens (and the Findings formatting panel) to the registry.
void registerReportScreens(ScreenRegistry& registry);

}  // namespace zentra
