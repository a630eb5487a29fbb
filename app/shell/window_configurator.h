#pragma once

// Gives a main window the standard title bar: the title "Zentra" and the window manager's close,
// minimise and maximise buttons (maximise only for a window that can grow). Running it again on a
// configured window changes nothing, so it can run whenever the window is shown.

class QWidget;

namespace zentra {

void configureMainWindow(QWidget* window);

}  // namespace zentra
