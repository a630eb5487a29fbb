#pragma once

// What the live link sheet shows for a link's state: the instructions, the pair-code card while
// the link runs, the connection status, why a link is not running, and which buttons it offers.

#include "app/review/live_link.h"

#include <QString>

#include <optional>

namespace zentra {

struct LiveLinkSheetModel {
    QString title;
    QString instructions;  // rich text: the app's and the button's names in bold
    bool showsCard = false;
    QString hostLine;      // "This computer: <name>"
    QString pairCode;
    QString pairCodeCaption;
    QString status;
    bool statusConnected = false;  // drawn in green
    std::optional<QString> problem;  // why no code is shown
    QString exportButton;
    QString closeButton;  // "Stop broadcasting" while the link runs, else "Close"
    bool offersStartAgain = false;
    QString startAgainButton;
};

namespace LiveLinkSheetPresenter {

// `emptyWindow`: the window had nothing to present when the link was asked for.
LiveLinkSheetModel present(const LiveLinkPublisher& link, bool emptyWindow);

}  // namespace LiveLinkSheetPresenter

}  // namespace zentra
