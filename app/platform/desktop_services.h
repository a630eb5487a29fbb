#pragma once

// The window state's platform services on the Linux desktop: QSettings for user defaults,
// QFileDialog panels over the window, the system clipboard, the thread pool, the per-user data
// folder and the built-in resources, the wall clock, the report document service and the web
// poster.

#include "app/state/services.h"

class QWidget;

namespace zentra {

// Services for one window's state; the panels open over `window` (which may be null).
StudioServices desktopServices(QWidget* window);

}  // namespace zentra
