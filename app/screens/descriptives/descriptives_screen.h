#pragma once

// Descriptives & Explore in the window: the screen and its setup panel, each bound to the
// window's state. The state's choices drive the presenter; the widgets' requests go back to the
// state (choices, staging), the command bus (navigation) and the clipboard.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeDescriptivesScreen(const ScreenContext& context);
QWidget* makeDescriptivesSetup(const ScreenContext& context);

}  // namespace zentra
