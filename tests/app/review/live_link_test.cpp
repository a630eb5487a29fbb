// The live link's wire protocol and its guards, over 127.0.0.1 on a port the system picks.

#include "app/review/live_link.h"

#include <QElapsedTimer>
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
QByteArray readUntilClosed(QTcpSocket& socket, int timeout = 5000) {
    QByteArray all;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            all += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeout));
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

// A connection has its deadline from connecting: a drip of well-formed bytes does not extend it.
TEST(LiveLink, AClientWithoutAWholeRequestIsClosedAtItsDeadline) {
    LinkSetup setup;
    setup.limits.unpairedDeadline = 300ms;
    auto link = startLink("packet", setup);
    auto silent = connectTo(*link);
    auto dripping = connectTo(*link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 2; }, 2000));
    QElapsedTimer clock;
    clock.start();
    for (const char* byte : {"P", "A", "I", "R", "1", "2"}) {
        if (dripping->state() != QAbstractSocket::ConnectedState) break;
        dripping->write(byte);
        QTest::qWait(100);
    }
    EXPECT_TRUE(readUntilClosed(*dripping).isEmpty());
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(readUntilClosed(*silent).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 0; }, 2000));
    EXPECT_TRUE(link->isPublishing());
}

// A socket whose requests come from `source` (another loopback address, as another computer).
std::unique_ptr<QTcpSocket> connectFrom(const char* source, const LiveLinkPublisher& link) {
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(QHostAddress(QString::fromLatin1(source)), 0));
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), link.listeningPort());
    EXPECT_TRUE(socket->waitForConnected(5000));
    return socket;
}

bool closedByLink(QTcpSocket& socket) {
    return QTest::qWaitFor(
        [&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        2000);
}

// One peer holding idle connections cannot lock the tablet out: it keeps at most its quota of
// unpaired ones, and a newcomer over the overall cap replaces the oldest unpaired connection.
TEST(LiveLink, IdleConnectionsCannotLockTheTabletOut) {
    LinkSetup setup;
    setup.limits.maxConnections = 3;
    auto link = startLink("packet", setup);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 6; ++i) {
        flood.push_back(connectFrom("127.0.0.2", *link));
        QTest::qWait(20);  // accepted in this order
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == setup.limits.maxUnpairedPerPeer; }, 2000));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(closedByLink(*flood[i])) << i;
    auto other = connectFrom("127.0.0.3", *link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 3; }, 2000));
    auto tablet = connectFrom("127.0.0.1", *link);
    EXPECT_TRUE(closedByLink(*flood[4]));  // the oldest unpaired one made way
    EXPECT_EQ(flood[5]->state(), QAbstractSocket::ConnectedState);
    tablet->write("PAIR1234");
    EXPECT_EQ(readUntilClosed(*tablet).mid(4), QByteArray("packet"));
}

// A scanner's probes are no pairing requests: each is closed at once, none uses up a chance.
TEST(LiveLink, JunkIsClosedAtOnceAndNeverCountsAsACode) {
    LinkSetup setup;
    setup.limits.wrongCodesBeforeStop = 3;
    auto link = startLink("packet", setup);
    for (const QByteArray& probe : {QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), QByteArray("\x16\x03\x01\x02\x00", 5),
                                    QByteArray("PAIRx"), QByteArray("PAIR12 4"), QByteArray("pair1234"), QByteArray("\r\n")}) {
        for (int i = 0; i < 2; ++i) {
            auto socket = connectTo(*link);
            socket->write(probe);
            EXPECT_TRUE(readUntilClosed(*socket).isEmpty()) << probe.toStdString();
        }
    }
    EXPECT_TRUE(link->isPublishing());
    EXPECT_EQ(link->pairCode(), QStringLiteral("1234"));
    EXPECT_EQ(link->currentWait(), 0ms);
    auto tablet = connectTo(*link);
    tablet->write("PAIR1234");
    EXPECT_EQ(readUntilClosed(*tablet).mid(4), QByteArray("packet"));
}

// The wait after a wrong code keeps doubling when a new code is drawn, and a request on a
// connection that was already open waits it out as well.
TEST(LiveLink, TheWaitKeepsDoublingAndHoldsOpenConnections) {
    LinkSetup setup;
    setup.limits.firstWait = 10ms;
    setup.limits.longestWait = 10s;
    setup.limits.wrongCodesBeforeNewCode = 2;
    setup.codes = {1111, 2222, 3333};
    auto link = startLink("packet", setup);
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 4; ++i) {
        auto socket = connectTo(*link);
        socket->write("PAIR9999");
        readUntilClosed(*socket);
        waits.push_back(link->currentWait());
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{10ms, 20ms, 40ms, 80ms}));
    EXPECT_EQ(link->pairCode(), QStringLiteral("3333"));

    setup.limits.firstWait = 400ms;
    auto held = startLink("packet", setup);
    auto waiting = connectTo(*held);
    auto wrong = connectTo(*held);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->openConnections() == 2; }, 2000));
    wrong->write("PAIR0000");
    readUntilClosed(*wrong);
    QElapsedTimer clock;
    clock.start();
    waiting->write("PAIR1111");
    QTest::qWait(150);
    EXPECT_EQ(waiting->bytesAvailable(), 0);
    EXPECT_EQ(waiting->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(readUntilClosed(*waiting).mid(4), QByteArray("packet"));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(held->currentWait(), 0ms);  // a tablet paired
}

// A paired tablet that stops reading loses its slot and its copy of the packet.
TEST(LiveLink, APairedClientThatStopsReadingIsClosed) {
    LinkSetup setup;
    setup.limits.writeTimeout = 300ms;
    const QByteArray packet(24 * 1024 * 1024, 'p');  // more than the loopback buffers hold
    auto link = startLink(packet, setup);
    auto stalled = connectTo(*link);
    stalled->write("PAIR1234");
    stalled->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->connectedClients() == 1; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->connectedClients() == 0 && link->openConnections() == 0; }, 3000));
    EXPECT_TRUE(link->isPublishing());
}

TEST(LiveLink, PeersCountByAddressAndIPv6ByNetwork) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {{"192.168.1.5", "192.168.1.5", true},  {"192.168.1.5", "192.168.1.6", false},
                 {"::ffff:10.0.0.1", "10.0.0.1", true}, {"fd00::1", "fd00::2:3", true},
                 {"fd00::1", "fd00:0:0:1::1", false},  {"fe80::1", "fe80::abcd:1", true}};
    for (const auto& c : cases)
        EXPECT_EQ(LiveLinkPublisher::peerKey(QHostAddress(QString::fromLatin1(c.a))) ==
                      LiveLinkPublisher::peerKey(QHostAddress(QString::fromLatin1(c.b))),
                  c.same)
            << c.a << " " << c.b;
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

// Bytes the system took from `socket`'s sender so far, whether the other end read them or not.
std::shared_ptr<qint64> countTaken(QTcpSocket& socket) {
    auto taken = std::make_shared<qint64>(0);
    QObject::connect(&socket, &QTcpSocket::bytesWritten, [taken](qint64 bytes) { *taken += bytes; });
    return taken;
}

// What was taken once nothing more is (over 300 ms and an event pass after them, so a pause of
// the whole process between two looks is no stall), or all of it.
qint64 takenWhenStalled(const qint64& taken, qint64 all) {
    qint64 last = -1;
    while (taken != last && taken < all) {
        last = taken;
        QTest::qWait(300);
        QCoreApplication::processEvents();
    }
    return taken;
}

// Limits no run of the test comes near, however slow the machine: only what the test does
// closes a connection.
LinkSetup beyondTheTest() {
    LinkSetup setup;
    setup.limits.unpairedDeadline = 1h;
    setup.limits.writeTimeout = 1h;
    setup.limits.firstWait = 1h;
    setup.limits.longestWait = 1h;
    return setup;
}

// How long a wait for an event may take on a loaded machine; each ends as soon as its event comes.
constexpr int eventually = 60'000;

// Nothing after the 8-byte request is read: junk behind a request held by the wait after a wrong
// code, or behind one being answered with the packet, stays with its sender (no more than the
// system's socket buffers take), the connection stays open on both sides, and a tablet still
// pairs.
TEST(LiveLink, NothingAfterTheRequestIsRead) {
    const QByteArray junk(64 * 1024 * 1024, 'j');
    constexpr qint64 fewBuffers = 16 * 1024 * 1024;
    {
        // The wait after a wrong code outlasts the test: the held request is never judged.
        auto link = startLink("packet", beyondTheTest());
        // Open before the wait starts, so its request is held rather than its connection.
        auto held = connectFrom("127.0.0.2", *link);
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->openConnections() == 1; }, eventually));
        auto wrong = connectTo(*link);
        wrong->write("PAIR0000");
        EXPECT_TRUE(readUntilClosed(*wrong, eventually).isEmpty());
        ASSERT_GT(link->currentWait(), 0ms);
        const auto taken = countTaken(*held);
        held->write("PAIR9999" + junk);
        EXPECT_LT(takenWhenStalled(*taken, junk.size()), fewBuffers);
        EXPECT_EQ(held->state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(link->openConnections(), 1);  // the link still holds it
        EXPECT_GT(link->currentWait(), 0ms);
    }
    {
        auto link = startLink(QByteArray(24 * 1024 * 1024, 'p'), beyondTheTest());  // more than the loopback buffers hold
        auto paired = connectTo(*link);
        paired->setReadBufferSize(64 * 1024);
        const auto taken = countTaken(*paired);
        paired->write("PAIR1234" + junk);  // and never reads the packet
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->connectedClients() == 1; }, eventually));
        EXPECT_LT(takenWhenStalled(*taken, junk.size()), fewBuffers);
        EXPECT_EQ(paired->state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(link->connectedClients(), 1);
        EXPECT_EQ(link->openConnections(), 1);
        // Once it has gone, the next tablet pairs.
        paired->abort();
        EXPECT_TRUE(QTest::qWaitFor([&] { return link->connectedClients() == 0 && link->openConnections() == 0; }, eventually));
        ASSERT_TRUE(link->setPayload("packet"));
        auto tablet = connectFrom("127.0.0.3", *link);
        tablet->write("PAIR1234");
        EXPECT_EQ(readUntilClosed(*tablet, eventually).mid(4), QByteArray("packet"));
    }
}

}  // namespace zentra::live_link_test
