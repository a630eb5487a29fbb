#pragma once

// The "Present on Tablet" sheet: how to connect the tablet, this computer's name and the pair
// code while the link runs, whether a tablet is receiving the packet, and why a link is not
// running. The link belongs to the window that opened the sheet: closing the sheet, by either
// button or the window manager, stops it, so a link never runs unseen.

#include "app/review/live_link_sheet_model.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zentra {

class LiveLinkPublisher;

class LiveLinkSheet final : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> exportPacket;  // "Export to Tablet…"
        std::function<void()> startAgain;    // a new link after a refused or failed one
        std::function<void()> stop;          // the sheet closes: the link stops
        std::function<bool()> emptyWindow;
    };

    LiveLinkSheet(LiveLinkPublisher& link, Actions actions, QWidget* parent = nullptr);

    const LiveLinkSheetModel& model() const { return model_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* exportButton() const { return export_; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void fitHeight();

    LiveLinkPublisher& link_;
    Actions actions_;
    LiveLinkSheetModel model_;
    QWidget* card_ = nullptr;
    QLabel* host_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* codeCaption_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* startAgain_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace zentra
