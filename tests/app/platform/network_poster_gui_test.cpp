#include "app/platform/network_poster.h"

#include "app/state/usage_ping.h"

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "tests/support/flood_server.h"

#include <memory>
#include <optional>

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

namespace {

// A server on 127.0.0.1 that answers every request with `head` and then keeps sending: `piece`
// every `everyMilliseconds`, until the client goes away or `limit` bytes have gone out.
class EndlessServer {
public:
    EndlessServer(QByteArray head, QByteArray piece, int everyMilliseconds, qint64 limit)
        : head_(std::move(head)), piece_(std::move(piece)), limit_(limit) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            socket_ = server_.nextPendingConnection();
            QObject::connect(socket_, &QTcpSocket::readyRead, [this] {
                received_ += socket_->readAll();
                if (!started_ && received_.contains("\r\n\r\n")) {
                    started_ = true;
                    socket_->write(head_);
                    timer_.start();
                }
            });
        });
        timer_.setInterval(everyMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState || sent_ >= limit_) {
                timer_.stop();
                return;
            }
            // Only as fast as the client takes it, so what was sent is what it received.
            if (socket_->bytesToWrite() > 0) return;
            socket_->write(piece_);
            sent_ += piece_.size();
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feedback").arg(server_.serverPort())); }
    qint64 sent() const { return sent_; }

private:
    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    QTimer timer_;
    QByteArray head_, piece_, received_;
    qint64 limit_;
    qint64 sent_ = 0;
    bool started_ = false;
};

}  // namespace

// A server that drips its answer a byte at a time never goes quiet, and one that sends without end
// would be held in memory: the whole request has its time limit and the answer its size cap.
TEST(QtNetworkPoster, ADripOrAnEndlessAnswerEndsAsNoAnswer) {
    const struct {
        const char* label;
        QByteArray head;
        QByteArray piece;
        int every;
    } cases[] = {
        {"a byte at a time", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "x", 20},
        {"an endless body", "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n", QByteArray(256 * 1024, 'x'), 1},
    };
    for (const auto& c : cases) {
        EndlessServer server(c.head, c.piece, c.every, qint64(64) * 1024 * 1024);
        QtNetworkPoster poster;
        std::optional<int> status;
        QElapsedTimer clock;
        clock.start();
        poster.postForStatus(server.url(), "{}", 500, [&](int s) { status = s; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, 10000)) << c.label;
        EXPECT_EQ(*status, 0) << c.label;
        EXPECT_LT(clock.elapsed(), 5000) << c.label;
        EXPECT_LT(server.sent(), qint64(16) * 1024 * 1024) << c.label;
    }
}

// An answer sent in chunks gives no length up front: it is cut at the same cap as one that
// announces its length, for the feedback post and the usage ping alike, by a server sending
// faster than the reply is read.
TEST(QtNetworkPoster, AChunkedAnswerIsCutAtTheCap) {
    const QByteArray head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = QByteArray::number(256 * 1024, 16) + "\r\n" + QByteArray(256 * 1024, 'x') + "\r\n";
    const qint64 limit = qint64(300) * 1024 * 1024;
    constexpr qint64 fewBuffers = 16 * 1024 * 1024;
    {
        zentra::testing::FloodServer server(head, chunk, limit);
        QtNetworkPoster poster;
        std::optional<int> status;
        poster.postForStatus(QUrl(server.address() + QStringLiteral("/feedback")), "{}", 30000, [&](int s) { status = s; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value() && server.done(); }, 60000));
        EXPECT_EQ(*status, 0);
        EXPECT_LT(server.sentWhenDone(), fewBuffers);
    }
    {
        zentra::testing::FloodServer server(head, chunk, limit);
        QtNetworkPoster poster;
        poster.post(QUrl(server.address() + QStringLiteral("/api/track-download.php")), "{}", 30000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.done(); }, 60000));
        EXPECT_LT(server.sentWhenDone(), fewBuffers);
    }
}
