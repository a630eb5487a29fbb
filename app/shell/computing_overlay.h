#pragma once

// Covers the window while a long fit runs: the content dimmed (and out of reach of clicks), a
// centred card with a busy indicator, the runner's label or "Working…", and "Cancel" for the one
// run that can be stopped. Never drawn over the start page.

#include <QWidget>

class QLabel;
class QPushButton;

namespace zentra {

class StudioState;

class ComputingOverlay final : public QWidget {
    Q_OBJECT
public:
    // Covers `parent` entirely and follows its size.
    ComputingOverlay(StudioState& state, QWidget* parent);

    void refresh(bool startPageShown);

    QString labelText() const;
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StudioState& state_;
    QWidget* card_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace zentra
