/*
 * Runs a small TCP server on the Qt event loop that hands the packet to clients that send the
 * current code. start() opens the listeners; accept() enters a socket in connections_,
 * readRequest() gathers its bytes, judge() compares the digits, then send() writes the frame or
 * wrongCode() sets a wait. While pause_ runs, whole requests stay in connections_ as held, and its
 * timeout passes them to judgeHeldRequests(). Entries leave the map through drop() or forget().
 * isPublishing() only tests whether servers_ has entries, so closeListeners() empties that list
 * before it drops connections.
 */
#include "app/review/live_link.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

namespace zentra {

namespace {

constexpr qint64 requestBytes = 8;

// Whether `received` can still become "PAIR" and four digits.
bool isPairRequestSoFar(const QByteArray& received) {
    static constexpr char prefix[] = "PAIR";
    for (qsizetype i = 0; i < received.size(); ++i) {
        const char ch = received[i];
        // The position picks the test: "PAI" and "PAIR12" pass as unfinished, while "PAIRx" fails
        // at its fifth byte. Empty input passes too. Length is not tested here, because
        // readRequest() never gathers more than requestBytes.
        if (i < 4 ? ch != prefix[i] : (ch < '0' || ch > '9')) return false;
    }
    return true;
}

}  // namespace

LiveLinkPublisher::LiveLinkPublisher(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), hostName_(defaultHostName()) {
    // Other methods call the advertiser without a null test, so a missing one is replaced here.
    if (!options_.advertiser) options_.advertiser = std::make_unique<NullServiceAdvertiser>();
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    // Held requests are judged in this same call, before the event loop can deliver a newcomer. If
    // one of them is wrong, wrongCode() pauses the listeners again.
    connect(pause_, &QTimer::timeout, this, [this] {
        for (QTcpServer* server : servers_) server->resumeAccepting();
        judgeHeldRequests();
    });
}

LiveLinkPublisher::~LiveLinkPublisher() {
    options_.advertiser->stop();
    for (auto& [socket, connection] : connections_) {
        // abort() emits disconnected, which would run forget() and erase from connections_ in the
        // middle of this loop. Cutting the connections to this object first keeps the iteration
        // valid.
        socket->disconnect(this);
        socket->abort();
    }
}

QString LiveLinkPublisher::defaultHostName() {
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QStringLiteral("this computer") : name + QStringLiteral(".local");
}

QString LiveLinkPublisher::peerKey(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) return QHostAddress(v4).toString();
    Q_IPV6ADDR v6 = address.toIPv6Address();
    // Clearing the last 8 of 16 bytes leaves the network half: fd00:1:2:3:aaaa::1 becomes
    // fd00:1:2:3::/64.
    for (int i = 8; i < 16; ++i) v6[i] = 0;
    return QHostAddress(v6).toString() + QStringLiteral("/64");
}

bool LiveLinkPublisher::isLocalNetworkAddress(const QHostAddress& address) {
    if (address.isLoopback() || address.isLinkLocal()) return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        return address.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8) ||
               address.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12) ||
               address.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
    }
    return address.isInSubnet(QHostAddress(QStringLiteral("fc00::")), 7);
}

QList<QHostAddress> LiveLinkPublisher::localNetworkAddresses() {
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (isLocalNetworkAddress(ip) && !addresses.contains(ip)) addresses << ip;
        }
    }
    return addresses;
}

QByteArray LiveLinkPublisher::frame(const QByteArray& packet) {
    QByteArray out(4, '\0');
    // The prefix counts the packet alone, not its own four bytes: 300 bytes give 00 00 01 2C. The
    // cast to 32 bits relies on start() and setPayload() having applied the size limit.
    qToBigEndian(static_cast<quint32>(packet.size()), out.data());
    return out + packet;
}

void LiveLinkPublisher::drawNewCode() {
    const int code = options_.drawCode ? options_.drawCode() : static_cast<int>(QRandomGenerator::system()->bounded(10000));
    // Padding keeps leading zeros, so 42 becomes "0042" and matches the four digits a request must
    // carry.
    pairCode_ = QString::number(code).rightJustified(4, u'0');
    wrongInARow_ = 0;
}

void LiveLinkPublisher::closeListeners() {
    for (QTcpServer* server : servers_) {
        server->close();
        // This can run inside accept(), by way of readRequest(), judge() and wrongCode(), while
        // accept() still loops on the same server. Deferred deletion keeps that object alive until
        // control is back in the event loop.
        server->deleteLater();
    }
    servers_.clear();
    // Without this, a wait left over from the old listeners could end during the next run and lift
    // its pause early.
    pause_->stop();
    options_.advertiser->stop();
    // Requests not yet judged (held ones have no deadline of their own) go with the listeners.
    std::vector<QTcpSocket*> unpaired;
    // The sockets are collected first because drop() erases from connections_, which would
    // invalidate this loop's iterator.
    for (const auto& [socket, connection] : connections_)
        if (!connection.answered) unpaired.push_back(socket);
    for (QTcpSocket* socket : unpaired) drop(socket);
}

void LiveLinkPublisher::stop() {
    closeListeners();
    pairCode_.reset();
    payload_.reset();
    problem_ = LiveLinkProblem::none;
    problemDetail_.clear();
    emit changed();
}

void LiveLinkPublisher::stopFor(LiveLinkProblem problem, const QString& detail) {
    closeListeners();
    pairCode_.reset();
    payload_.reset();
    problem_ = problem;
    problemDetail_ = detail;
    emit changed();
}

bool LiveLinkPublisher::setPayload(const QByteArray& packet) {
    // The old packet is left untouched on refusal. A transfer already under way is not affected by
    // a new packet, since send() has written its own framed copy.
    if (packet.size() > options_.limits.maxPayloadBytes) return false;
    payload_ = packet;
    emit changed();
    return true;
}

void LiveLinkPublisher::start(std::optional<QByteArray> packet) {
    closeListeners();
    pairCode_.reset();
    payload_.reset();
    // Only a start clears the total of wrong codes; a successful pairing resets the run of wrong
    // codes and the wait, but not this.
    wrongInAll_ = 0;
    waitStep_ = 0;
    currentWait_ = std::chrono::milliseconds(0);
    problem_ = LiveLinkProblem::none;
    problemDetail_.clear();
    hostName_ = defaultHostName();
    if (!packet) {
        stopFor(LiveLinkProblem::noPacket, {});
        return;
    }
    if (packet->size() > options_.limits.maxPayloadBytes) {
        stopFor(LiveLinkProblem::payloadTooLarge, {});
        return;
    }
    payload_ = std::move(packet);

    const QList<QHostAddress> addresses = options_.addresses ? options_.addresses() : localNetworkAddresses();
    QString lastError;
    std::uint16_t port = options_.port;
    for (const QHostAddress& address : addresses) {
        auto* server = new QTcpServer(this);
        server->setMaxPendingConnections(options_.limits.maxConnections);
        // An address that cannot be bound is skipped, and the link runs on the others. Only when
        // none could be opened does start() report a problem, with the last error as its detail.
        if (!server->listen(address, port)) {
            lastError = server->errorString();
            delete server;
            continue;
        }
        // With port 0 the first listener picks one; the others follow it.
        port = server->serverPort();
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
        servers_.push_back(server);
    }
    if (servers_.empty()) {
        stopFor(LiveLinkProblem::portUnavailable, lastError);
        return;
    }
    listeningPort_ = port;
    drawNewCode();
    const QString name = QHostInfo::localHostName();
    // Announced only now, because with port 0 the real port is known once a listener is open.
    options_.advertiser->advertise(name.isEmpty() ? QStringLiteral("Zentra") : name, QStringLiteral("_zentra-review._tcp"),
                                   listeningPort_);
    emit changed();
}

bool LiveLinkPublisher::listensOnLoopbackOnly() const {
    // std::all_of is true for an empty range, so a stopped link needs the separate test.
    return !servers_.empty() &&
           std::all_of(servers_.begin(), servers_.end(), [](const QTcpServer* server) { return server->serverAddress().isLoopback(); });
}

void LiveLinkPublisher::accept(QTcpServer* server) {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        const QString peer = peerKey(socket->peerAddress());
        if (!makeRoomFor(peer)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The protocol's one message is the 8-byte request: Qt reads no more than that from a
        // connection until it is taken, so what a held or paired one sends after it stays
        // with the system's socket buffer, and its sender waits.
        socket->setReadBufferSize(requestBytes);
        Connection& connection = connections_[socket];
        connection.peer = peer;
        connection.arrival = arrivals_++;
        connection.deadline = new QTimer(socket);
        connection.deadline->setSingleShot(true);
        // abort() emits disconnected, and forget() then removes the entry. The timer is a child of
        // the socket and goes with it.
        connect(connection.deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connection.deadline->start(options_.limits.unpairedDeadline);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket, false); });
        // Qt makes an accepted socket a child of its server, so deleting a listener can delete the
        // socket too. This removes the entry before its key would dangle.
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket, true); });
        emit changed();
        // Bytes may have arrived before readyRead was connected, and no signal would come for
        // them, so the socket is read once by hand.
        readRequest(socket);
    }
}

// A null `peer` means any peer. The map is ordered by pointer, so age comes from the arrival
// number. Returns null when no unpaired connection fits.
QTcpSocket* LiveLinkPublisher::oldestUnpaired(const QString* peer) const {
    QTcpSocket* oldest = nullptr;
    std::uint64_t arrival = 0;
    for (const auto& [socket, connection] : connections_) {
        if (connection.answered || (peer && connection.peer != *peer)) continue;
        if (!oldest || connection.arrival < arrival) {
            oldest = socket;
            arrival = connection.arrival;
        }
    }
    return oldest;
}

bool LiveLinkPublisher::makeRoomFor(const QString& peer) {
    // A peer's newest connection is the one worth judging: its oldest unpaired one makes way.
    int fromPeer = 0;
    for (const auto& [socket, connection] : connections_)
        if (!connection.answered && connection.peer == peer) ++fromPeer;
    // With a limit of 2 and two unpaired connections from this peer, one is dropped and the
    // newcomer makes two again. Doing this first may also free the slot that the total below
    // needs.
    for (; fromPeer >= options_.limits.maxUnpairedPerPeer; --fromPeer) drop(oldestUnpaired(&peer));
    if (static_cast<int>(connections_.size()) < options_.limits.maxConnections) return true;
    QTcpSocket* oldest = oldestUnpaired(nullptr);
    if (!oldest) return false;  // every slot is sending a packet to a paired tablet
    drop(oldest);
    return true;
}

void LiveLinkPublisher::drop(QTcpSocket* socket) {
    if (!socket) return;
    // The entry goes first and the signals are cut before abort(), so forget() does not run for
    // this socket. deleteLater() is needed because callers may be inside a signal of the socket or
    // of its timer.
    connections_.erase(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit changed();
}

void LiveLinkPublisher::forget(QTcpSocket* socket, bool destroyed) {
    const auto it = connections_.find(socket);
    if (it == connections_.end()) return;  // each connection is uncounted once
    connections_.erase(it);
    // A socket already being destroyed serves only as a map key here and must not be touched.
    if (!destroyed) socket->deleteLater();
    emit changed();
}

void LiveLinkPublisher::readRequest(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end() || it->second.answered || it->second.held) return;
    Connection& connection = it->second;
    // Asks only for what is still lacking: after "PAI" it reads at most five bytes. Received bytes
    // are kept between calls, so a request may come in pieces.
    connection.received += socket->read(requestBytes - connection.received.size());
    // Anything but a pairing request (a scanner's HTTP probe, noise) is closed at its first
    // wrong byte and is no wrong code: only a tablet's request can use up the code's chances.
    if (!isPairRequestSoFar(connection.received)) {
        drop(socket);
        return;
    }
    if (connection.received.size() < requestBytes) return;
    // The wait after a wrong code holds back requests on open connections too; the request is
    // whole, so its deadline no longer runs.
    connection.deadline->stop();
    if (pause_->isActive()) {
        connection.held = true;
        return;
    }
    judge(socket);
}

void LiveLinkPublisher::judgeHeldRequests() {
    // Oldest first, one at a time: a wrong code starts the wait again before the next is judged.
    while (!pause_->isActive() && isPublishing()) {
        QTcpSocket* next = nullptr;
        std::uint64_t arrival = 0;
        for (const auto& [socket, connection] : connections_) {
            if (connection.held && (!next || connection.arrival < arrival)) {
                next = socket;
                arrival = connection.arrival;
            }
        }
        if (!next) return;
        // Clearing the flag keeps this request from being chosen again. The map is searched afresh
        // each round because judge() may erase entries.
        connections_[next].held = false;
        judge(next);
    }
}

void LiveLinkPublisher::judge(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    Connection& connection = it->second;
    // From here the connection no longer counts as unpaired, so makeRoomFor() and closeListeners()
    // pass it over and readRequest() ignores it.
    connection.answered = true;
    // "PAIR0042" is compared as "0042", with the code in force now rather than the one shown when
    // the request arrived.
    const bool matches = pairCode_ && connection.received.mid(4) == pairCode_->toLatin1();
    if (!matches) {
        drop(socket);
        wrongCode();
        return;
    }
    wrongInARow_ = 0;
    waitStep_ = 0;
    currentWait_ = std::chrono::milliseconds(0);
    if (!payload_) {
        drop(socket);
        return;
    }
    send(socket);
}

void LiveLinkPublisher::send(QTcpSocket* socket) {
    ++sending_;
    emit changed();
    const qint64 total = 4 + payload_->size();
    auto written = std::make_shared<qint64>(0);
    // Completion, a socket error and the timeout can each end the transfer. This shared flag lets
    // only the first of them act, so sending_ goes down once per transfer.
    auto sent = std::make_shared<bool>(false);
    auto done = [this, socket, sent] {
        if (*sent) return;
        *sent = true;
        sending_ = std::max(0, sending_ - 1);
        // Closes after pending data is written; the disconnected signal then leads to forget(),
        // which frees the slot.
        socket->disconnectFromHost();
        emit changed();
    };
    // A tablet that stops reading would keep its slot and a copy of the packet for ever.
    auto* writing = new QTimer(socket);
    writing->setSingleShot(true);
    connect(writing, &QTimer::timeout, this, [this, socket, sent] {
        if (*sent) return;
        *sent = true;
        sending_ = std::max(0, sending_ - 1);
        drop(socket);
    });
    writing->start(options_.limits.writeTimeout);
    connect(socket, &QTcpSocket::bytesWritten, this, [written, total, done, writing](qint64 bytes) {
        *written += bytes;
        // Qt reports progress in pieces: for a 1000-byte packet the total is 1004, reached for
        // example by 600 and then 404.
        if (*written >= total) {
            writing->stop();
            done();
        }
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [done](QAbstractSocket::SocketError) { done(); });
    socket->write(frame(*payload_));
}

void LiveLinkPublisher::wrongCode() {
    if (!isPublishing()) return;
    ++wrongInARow_;
    ++wrongInAll_;
    // Tested before a new code is drawn. With the default limits, the fifth, tenth and fifteenth
    // wrong codes in an unbroken run replace the code, and the twentieth stops the link.
    if (wrongInAll_ >= options_.limits.wrongCodesBeforeStop) {
        stopFor(LiveLinkProblem::tooManyWrongCodes, {});
        return;
    }
    // Each failure makes the next request wait: 1 s, doubling up to 30 s. A new code does not
    // start the doubling over; only a tablet that pairs does.
    const int doublings = std::min(waitStep_++, 16);
    // By default the steps are 1, 2, 4, 8 and 16 s; the sixth would be 32 s and is cut to 30 s.
    // Holding the exponent at 16 keeps the shift in range however many failures follow.
    currentWait_ = std::min(options_.limits.longestWait, options_.limits.firstWait * (1 << doublings));
    for (QTcpServer* server : servers_) server->pauseAccepting();
    pause_->start(currentWait_);
    if (wrongInARow_ >= options_.limits.wrongCodesBeforeNewCode) drawNewCode();
    emit changed();
}

}  // namespace zentra
