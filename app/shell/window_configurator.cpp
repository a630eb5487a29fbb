#include "app/shell/window_configurator.h"

#include <QWidget>

namespace zentra {

void configureMainWindow(QWidget* window) {
    if (!window) return;
    if (window->windowTitle() != QLatin1String("Zentra")) window->setWindowTitle(QStringLiteral("Zentra"));
    Qt::WindowFlags flags = window->windowFlags();
    flags &= ~(Qt::FramelessWindowHint | Qt::CustomizeWindowHint | Qt::WindowType_Mask);
    flags |= Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
             Qt::WindowMinimizeButtonHint;
    // A window of fixed size has nothing to maximise to.
    if (window->minimumSize() != window->maximumSize()) flags |= Qt::WindowMaximizeButtonHint;
    else flags &= ~Qt::WindowMaximizeButtonHint;
    // Setting flags re-creates (and hides) a window that is on screen: only when they differ.
    if (flags != window->windowFlags()) {
        const bool shown = window->isVisible();
        window->setWindowFlags(flags);
        if (shown) window->show();
    }
}

}  // namespace zentra
