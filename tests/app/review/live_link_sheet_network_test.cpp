// The live link sheet's instructions follow the addresses the link could listen on: with loopback
// ones alone there is no network, and the sheet says the tablet cannot reach this computer
// instead of promising that this computer appears.

#include "app/review/live_link.h"
#include "app/review/live_link_sheet_model.h"

#include <gtest/gtest.h>

namespace zentra::live_link_sheet_network_test {

LiveLinkSheetModel sheetListeningOn(const QList<QHostAddress>& addresses) {
    LiveLinkPublisher::Options options;
    options.port = 0;
    options.addresses = [addresses] { return addresses; };
    LiveLinkPublisher link(std::move(options));
    link.start(QByteArray("{}"));
    EXPECT_TRUE(link.isPublishing());
    return LiveLinkSheetPresenter::present(link, false);
}

TEST(LiveLinkSheetNetwork, LoopbackAloneSaysTheTabletCannotReachThisComputer) {
    const QString noNetwork = QStringLiteral("No network is available, so your tablet cannot reach this computer.");
    const QString appears = QStringLiteral("This computer should appear automatically.");
    for (const auto& loopback : {QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)},
                                 QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}}) {
        const LiveLinkSheetModel sheet = sheetListeningOn(loopback);
        EXPECT_TRUE(sheet.showsCard);
        EXPECT_TRUE(sheet.instructions.contains(noNetwork)) << sheet.instructions.toStdString();
        EXPECT_FALSE(sheet.instructions.contains(QStringLiteral("appear automatically")));
        // What the packet takes along is said on either sheet.
        EXPECT_TRUE(sheet.instructions.endsWith(QStringLiteral(" The packet holds up to 24 rows of the data.")));
    }
    // An address beyond loopback can be reached from the network (the wildcard stands for one).
    const LiveLinkSheetModel reachable = sheetListeningOn({QHostAddress(QHostAddress::AnyIPv4)});
    EXPECT_TRUE(reachable.instructions.contains(appears)) << reachable.instructions.toStdString();
    EXPECT_FALSE(reachable.instructions.contains(noNetwork));
}

}  // namespace zentra::live_link_sheet_network_test
