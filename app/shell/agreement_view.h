#pragma once

// The first screen of a new installation: the licence agreement. Accepting records the flag
// shared by every window (they all switch together); quitting ends the application.

#include <QObject>
#include <QWidget>

namespace zentra {

// The agreement-accepted flag in the user settings, one per user, shared by all windows.
class AgreementFlag final : public QObject {
    Q_OBJECT
public:
    static AgreementFlag& instance();
    static QString settingsKey();  // "zentra.app.eulaAccepted"

    bool isAccepted() const;
    void accept();

signals:
    void acceptedChanged();
};

class AgreementView final : public QWidget {
    Q_OBJECT
public:
    explicit AgreementView(QWidget* parent = nullptr);

signals:
    void quitRequested();

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace zentra
