/*
 * Turns the state of a link into the texts and flags the sheet draws, without changing the link. A
 * running link with a code fills the card and returns early; otherwise the link's problem picks
 * the message and whether starting again is offered. The result is a snapshot, so it has to be
 * built again after the link signals a change.
 */
#include "app/review/live_link_sheet_model.h"

#include "app/review/packet_builder.h"
#include "app/review/packet_export.h"

namespace zentra::LiveLinkSheetPresenter {

LiveLinkSheetModel present(const LiveLinkPublisher& link, bool emptyWindow) {
    LiveLinkSheetModel m;
    m.title = QStringLiteral("Present on Tablet");
    m.instructions = QStringLiteral(
        "On the same Wi\u2011Fi, open <b>Zentra Review</b> on your tablet \u2192 <b>Connect to computer</b>. This computer "
        "should appear automatically. Enter the pair code below. ") + ReviewPacketBuilder::previewSentence();
    m.exportButton = QStringLiteral("Export to Tablet…");
    m.startAgainButton = QStringLiteral("Start again");
    // Both are tested because the code is dereferenced below.
    m.showsCard = link.isPublishing() && link.pairCode().has_value();
    m.closeButton = link.isPublishing() ? QStringLiteral("Stop broadcasting") : QStringLiteral("Close");
    if (m.showsCard) {
        // Listening on loopback alone, the link cannot be found from the tablet: say so rather
        // than promise that this computer appears.
        if (link.listensOnLoopbackOnly())
            m.instructions = QStringLiteral(
                "No network is available, so your tablet cannot reach this computer. Join the same Wi\u2011Fi as the "
                "tablet, then present again. ") + ReviewPacketBuilder::previewSentence();
        m.hostLine = QStringLiteral("This computer: ") + link.hostName();
        m.pairCode = *link.pairCode();
        m.pairCodeCaption = QStringLiteral("Pair code");
        // Counts transfers in progress, so the status returns to waiting once the packet has been
        // sent.
        m.statusConnected = link.connectedClients() > 0;
        m.status = m.statusConnected ? QStringLiteral("Tablet connected") : QStringLiteral("Waiting for tablet…");
        return m;
    }
    switch (link.problem()) {
    // A link that was stopped or not yet started has nothing to explain, so `problem` stays unset.
    case LiveLinkProblem::none: break;
    case LiveLinkProblem::noPacket:
        m.problem = emptyWindow ? ReviewPacketExporter::nothingToPresentMessage()
                                : QStringLiteral("Could not build the presentation packet.");
        break;
    // Starting again is not offered, since the same packet would be refused again.
    case LiveLinkProblem::payloadTooLarge:
        m.problem = QStringLiteral("The presentation packet is larger than 64 MiB, so it cannot be presented. Export it to "
                                   "a file instead.");
        break;
    case LiveLinkProblem::portUnavailable:
        // arg() applies to this first literal only, before the system's error text is added, so a
        // percent sign in that text is not taken for a placeholder.
        m.problem = QStringLiteral("Could not open port %1 on this computer's local network").arg(LiveLinkPublisher::defaultPort) +
                    (link.problemDetail().isEmpty() ? QString() : QStringLiteral(" (") + link.problemDetail() + u')') +
                    QStringLiteral(". Another program may be using it.");
        m.offersStartAgain = true;
        break;
    case LiveLinkProblem::tooManyWrongCodes:
        m.problem = QStringLiteral("The link stopped after too many wrong pair codes. Start it again for a new code.");
        m.offersStartAgain = true;
        break;
    }
    return m;
}

}  // namespace zentra::LiveLinkSheetPresenter
