// The live link's wire protocol and its guards, over 127.0.0.1 on a port the system picks.

#include "app/review/live_link.h"

#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zentra::live_link_test {

using namespace std::chrono_literals;

struct LinkSetup {
    LiveLinkLimits limits;
    std::vector<int> codes{1234};
};

std::unique_ptr<LiveLinkPublisher> startLink(const QByteArray& packet, LinkSetup setup = {}) {
    LiveLinkPublisher::Options options;
    options.port = 0;
    options.addresses = [] { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
    options.limits = setup.limits;
    auto codes = std::make_shared<std::vector<int>>(setup.codes);
    auto next = std::make_shared<std::size_t>(0);
    options.drawCode = [codes, next] { return (*codes)[std::min((*next)++, codes->size() - 1)]; };
    auto link = std::make_unique<LiveLinkPublisher>(std::move(options));
    link->start(packet);
    return link;
}

std::unique_ptr<QTcpSocket> connectTo(const LiveLinkPublisher& link) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), link.listeningPort());
    EXPECT_TRUE(socket->waitForConnected(5000));
    return socket;
}

// Everything the link sends until it closes the connection.
QByteArray readUntilClosed(QTcpSocket& socket) {
    QByteArray all;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            all += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000));
    return all + socket.readAll();
}

TEST(LiveLink, ASplitRequestReceivesTheFramedPacket) {
    const QByteArray packet(300, 'x');
    auto link = startLink(packet, {{}, {42}});
    ASSERT_TRUE(link->isPublishing());
    EXPECT_EQ(link->pairCode(), QStringLiteral("0042"));
    auto socket = connectTo(*link);
    socket->write("PAIR");
    socket->flush();
    QTest::qWait(50);
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    socket->write("0042\n");  // a byte past the request is never read
    const QByteArray received = readUntilClosed(*socket);
    ASSERT_EQ(received.size(), 304);
    // 300 bytes as an unsigned 32-bit big-endian length: 00 00 01 2C.
    EXPECT_EQ(received.left(4), QByteArray::fromHex("0000012c"));
    EXPECT_EQ(received.mid(4), packet);
    EXPECT_EQ(link->connectedClients(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 0; }, 2000));
}

// A newer packet reaches the next tablet that pairs.
TEST(LiveLink, EachPairingReceivesTheNewestPacket) {
    auto link = startLink("first");
    auto a = connectTo(*link);
    a->write("PAIR1234");
    EXPECT_EQ(readUntilClosed(*a).mid(4), QByteArray("first"));
    ASSERT_TRUE(link->setPayload("second"));
    auto b = connectTo(*link);
    b->write("PAIR1234");
    EXPECT_EQ(readUntilClosed(*b).mid(4), QByteArray("second"));
}

TEST(LiveLink, AWrongRequestIsClosedWithoutAReply) {
    LinkSetup setup;
    setup.limits.firstWait = 10ms;
    auto link = startLink("packet", setup);
    for (const QByteArray& request : {QByteArray("pair1234"), QByteArray("PAIR1235"), QByteArray("PAIR123")}) {
        auto socket = connectTo(*link);
        socket->write(request);
        socket->flush();
        if (request.size() < 8) socket->disconnectFromHost();
        EXPECT_TRUE(readUntilClosed(*socket).isEmpty()) << request.toStdString();
    }
}

// Five wrong codes in a row bring a new code; the old one no longer pairs.
TEST(LiveLink, FiveWrongCodesBringANewCode) {
    LinkSetup setup;
    setup.limits.firstWait = 5ms;
    setup.limits.longestWait = 20ms;
    setup.codes = {1111, 2222};
    auto link = startLink("packet", setup);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(link->pairCode(), QStringLiteral("1111"));
        auto socket = connectTo(*link);
        socket->write("PAIR9999");
        readUntilClosed(*socket);
        QTest::qWait(30);  // the wait before the next accepted connection
    }
    EXPECT_EQ(link->pairCode(), QStringLiteral("2222"));
    auto stale = connectTo(*link);
    stale->write("PAIR1111");
    EXPECT_TRUE(readUntilClosed(*stale).isEmpty());
    QTest::qWait(30);
    auto fresh = connectTo(*link);
    fresh->write("PAIR2222");
    EXPECT_EQ(readUntilClosed(*fresh).mid(4), QByteArray("packet"));
}

TEST(LiveLink, TooManyWrongCodesStopTheLink) {
    LinkSetup setup;
    setup.limits.firstWait = 5ms;
    setup.limits.longestWait = 10ms;
    setup.limits.wrongCodesBeforeStop = 3;
    auto link = startLink("packet", setup);
    for (int i = 0; i < 3; ++i) {
        auto socket = connectTo(*link);
        socket->write("PAIR0000");
        readUntilClosed(*socket);
        QTest::qWait(20);
    }
    EXPECT_FALSE(link->isPublishing());
    EXPECT_FALSE(link->pairCode());
    EXPECT_EQ(link->problem(), LiveLinkProblem::tooManyWrongCodes);
    EXPECT_FALSE(link->payload());
}

TEST(LiveLink, ASilentClientIsClosed) {
    LinkSetup setup;
    setup.limits.silentTimeout = 100ms;
    auto link = startLink("packet", setup);
    auto socket = connectTo(*link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 1; }, 2000));
    EXPECT_TRUE(readUntilClosed(*socket).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 0; }, 2000));
}

// Connections past the cap are closed at once; the ones inside it still pair.
TEST(LiveLink, AtMostTheCapOfConnectionsIsOpen) {
    LinkSetup setup;
    setup.limits.maxConnections = 2;
    auto link = startLink("packet", setup);
    auto a = connectTo(*link);
    auto b = connectTo(*link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 2; }, 2000));
    auto c = connectTo(*link);
    EXPECT_TRUE(readUntilClosed(*c).isEmpty());
    EXPECT_EQ(link->openConnections(), 2);
    a->write("PAIR1234");
    EXPECT_EQ(readUntilClosed(*a).mid(4), QByteArray("packet"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 1; }, 2000));
}

TEST(LiveLink, NoPacketOrAnOversizedOneStartsNoLink) {
    auto none = startLink({});
    none->start(std::nullopt);
    EXPECT_FALSE(none->isPublishing());
    EXPECT_FALSE(none->pairCode());
    EXPECT_EQ(none->problem(), LiveLinkProblem::noPacket);
    LinkSetup setup;
    setup.limits.maxPayloadBytes = 10;
    auto big = startLink(QByteArray(11, 'x'), setup);
    EXPECT_FALSE(big->isPublishing());
    EXPECT_EQ(big->problem(), LiveLinkProblem::payloadTooLarge);
    auto small = startLink("ok", setup);
    EXPECT_FALSE(small->setPayload(QByteArray(11, 'x')));
    EXPECT_EQ(small->payload(), QByteArray("ok"));
    small->stop();
    EXPECT_FALSE(small->isPublishing());
    EXPECT_FALSE(small->payload());
}

TEST(LiveLink, ListensOnTheLocalNetworkOnly) {
    const struct {
        const char* address;
        bool local;
    } cases[] = {{"127.0.0.1", true},      {"::1", true},          {"10.1.2.3", true},     {"172.16.0.9", true},
                 {"172.31.255.1", true},   {"172.32.0.1", false},  {"192.168.1.20", true}, {"169.254.3.4", true},
                 {"fd12:3456::1", true},   {"fe80::1", true},      {"8.8.8.8", false},     {"100.64.0.1", false},
                 {"2001:db8::1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(LiveLinkPublisher::isLocalNetworkAddress(QHostAddress(QString::fromLatin1(c.address))), c.local) << c.address;
    for (const QHostAddress& address : LiveLinkPublisher::localNetworkAddresses())
        EXPECT_TRUE(LiveLinkPublisher::isLocalNetworkAddress(address)) << address.toString().toStdString();
}

}  // namespace zentra::live_link_test
