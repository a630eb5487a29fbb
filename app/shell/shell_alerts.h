#pragma once

// The window's two failure alerts: "Import" while the state holds an importError and "Project"
// while it holds a projectError. The message is shown verbatim; "OK" clears it. Alerts open
// once control is back in the event loop, never inside the operation that set the message, and
// one at a time.

#include <QObject>

#include <memory>

class QWidget;

namespace zentra {

class ShellDialogs;
class StudioState;

class ShellAlerts final : public QObject {
    Q_OBJECT
public:
    ShellAlerts(StudioState& state, std::shared_ptr<ShellDialogs> dialogs, QWidget* window, QObject* parent = nullptr);

private:
    void schedule();
    void present();

    StudioState& state_;
    std::shared_ptr<ShellDialogs> dialogs_;
    QWidget* window_;
    bool scheduled_ = false;
    bool showing_ = false;
};

}  // namespace zentra
