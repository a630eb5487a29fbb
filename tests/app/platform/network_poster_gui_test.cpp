#include "app/platform/network_poster.h"

#include "app/state/usage_ping.h"

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zentra;

namespace {

class MapSettings final : public SettingsStore {
public:
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    QMap<QString, QVariant> values;
};

}  // namespace

// The real poster against a listener on the loopback address that accepts one connection and
// reads for at most five seconds: the ping arrives as a POST to the usage path.
TEST(QtNetworkPoster, DeliversThePingToALocalListener) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    server.setMaxPendingConnections(1);

    auto settings = std::make_shared<MapSettings>();
    settings->setValue(UsagePing::kHostKey, QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    settings->setValue(UsagePing::kAgreementAcceptedKey, true);
    QTemporaryDir dir;
    UsagePing ping(settings, std::make_shared<QtNetworkPoster>(), dir.filePath(QStringLiteral("no-machine-id")));
    ping.trackAppOpen(QStringLiteral("zentra"));

    QByteArray received;
    QTcpSocket* socket = nullptr;
    (void)QTest::qWaitFor(  // the assertion below says what arrived
        [&] {
            if (!socket && server.hasPendingConnections()) socket = server.nextPendingConnection();
            if (socket) received += socket->readAll();
            return received.contains("\r\n\r\n");
        },
        5000);
    ASSERT_TRUE(received.contains("\r\n\r\n")) << received.toStdString();
    const QByteArray expected = "POST /api/track-download.php?product=zentra&event=app_open&device=" +
                                ping.deviceID().toLatin1() + " HTTP/1.1";
    EXPECT_TRUE(received.startsWith(expected)) << received.toStdString();
    if (socket) {
        socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket->bytesToWrite() == 0; }, 5000));
    }
}
