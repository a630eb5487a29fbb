#pragma once

// Covers the window while a background run goes on: the content dimmed (and out of reach of
// clicks), a centred card with a progress bar (moving while the run does not say how far it got),
// the runner's label or "Working…", and "Cancel" for a run that can be stopped. Fits never run
// from the start page, so only an import or a project open started there is drawn over it.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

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
    QProgressBar* progressBar() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StudioState& state_;
    QWidget* card_ = nullptr;
    void showProgress();

    QLabel* label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* progressTimer_ = nullptr;
};

}  // namespace zentra
