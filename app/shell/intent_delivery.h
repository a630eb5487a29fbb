#pragma once

// Where a request from outside the application lands: the main window the user was in last.
// Menu commands stay with their own window (each window has its own menus and bus); only a
// request that comes from the desktop has to pick a window, and it picks the one that was
// active last, brings it to the front and posts the request on that window's bus.

#include "app/state/command_bus.h"

#include <QObject>
#include <QPointer>

namespace zentra {

class MainWindow;

class IntentDelivery final : public QObject {
    Q_OBJECT
public:
    explicit IntentDelivery(QObject* parent = nullptr);

    // The main window active last; while none has been active yet (or it closed), an open one.
    MainWindow* target() const;
    // Raises the target and posts the request on its bus; false when no main window is open.
    bool deliver(const BusRequest& request);

private:
    QPointer<MainWindow> lastActive_;
};

}  // namespace zentra
