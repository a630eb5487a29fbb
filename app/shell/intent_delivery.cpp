/*
 * Remembers the main window that last had the focus and hands requests from outside the
 * application to it, falling back to a visible one. The focus signals of qApp keep that memory
 * current; target() reads it and deliver() acts on the answer.
 */
#include "app/shell/intent_delivery.h"

#include "app/shell/main_window.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace zentra {

IntentDelivery::IntentDelivery(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now) return;
        if (auto* window = qobject_cast<MainWindow*>(now->window())) lastActive_ = window;
    });
    // The signal gives a QWindow, so the widget that owns the handle is searched for; a focused
    // window of another type leaves lastActive_ unchanged.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!focused) return;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == focused)
                if (auto* window = qobject_cast<MainWindow*>(top)) lastActive_ = window;
    });
}

MainWindow* IntentDelivery::target() const {
    if (lastActive_ && lastActive_->isVisible()) return lastActive_;
    MainWindow* open = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(top); window && window->isVisible()) open = window;
    return open;
}

bool IntentDelivery::deliver(const BusRequest& request) {
    MainWindow* window = target();
    if (!window) return false;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    window->bus().post(request);
    return true;
}

}  // namespace zentra
