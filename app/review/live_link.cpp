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

}  // namespace

LiveLinkPublisher::LiveLinkPublisher(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), hostName_(defaultHostName()) {
    if (!options_.advertiser) options_.advertiser = std::make_unique<NullServiceAdvertiser>();
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    connect(pause_, &QTimer::timeout, this, [this] {
        for (QTcpServer* server : servers_) server->resumeAccepting();
    });
}

LiveLinkPublisher::~LiveLinkPublisher() {
    options_.advertiser->stop();
    for (auto& [socket, connection] : connections_) {
        socket->disconnect(this);
        socket->abort();
    }
}

QString LiveLinkPublisher::defaultHostName() {
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QStringLiteral("this computer") : name + QStringLiteral(".local");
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
    qToBigEndian(static_cast<quint32>(packet.size()), out.data());
    return out + packet;
}

void LiveLinkPublisher::drawNewCode() {
    const int code = options_.drawCode ? options_.drawCode() : static_cast<int>(QRandomGenerator::system()->bounded(10000));
    pairCode_ = QString::number(code).rightJustified(4, u'0');
    wrongInARow_ = 0;
}

void LiveLinkPublisher::closeListeners() {
    for (QTcpServer* server : servers_) {
        server->close();
        server->deleteLater();
    }
    servers_.clear();
    pause_->stop();
    options_.advertiser->stop();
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
    if (packet.size() > options_.limits.maxPayloadBytes) return false;
    payload_ = packet;
    emit changed();
    return true;
}

void LiveLinkPublisher::start(std::optional<QByteArray> packet) {
    closeListeners();
    pairCode_.reset();
    payload_.reset();
    wrongInAll_ = 0;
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
    options_.advertiser->advertise(name.isEmpty() ? QStringLiteral("Zentra") : name, QStringLiteral("_zentra-review._tcp"),
                                   listeningPort_);
    emit changed();
}

bool LiveLinkPublisher::listensOnLoopbackOnly() const {
    return !servers_.empty() &&
           std::all_of(servers_.begin(), servers_.end(), [](const QTcpServer* server) { return server->serverAddress().isLoopback(); });
}

void LiveLinkPublisher::accept(QTcpServer* server) {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        if (static_cast<int>(connections_.size()) >= options_.limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection& connection = connections_[socket];
        connection.silence = new QTimer(socket);
        connection.silence->setSingleShot(true);
        connect(connection.silence, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connection.silence->start(options_.limits.silentTimeout);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket, false); });
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket, true); });
        emit changed();
        readRequest(socket);
    }
}

void LiveLinkPublisher::forget(QTcpSocket* socket, bool destroyed) {
    const auto it = connections_.find(socket);
    if (it == connections_.end()) return;  // each connection is uncounted once
    connections_.erase(it);
    if (!destroyed) socket->deleteLater();
    emit changed();
}

void LiveLinkPublisher::readRequest(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end() || it->second.answered) return;
    Connection& connection = it->second;
    connection.received += socket->read(requestBytes - connection.received.size());
    if (connection.received.size() < requestBytes) return;
    connection.answered = true;
    connection.silence->stop();
    const bool matches = pairCode_ && connection.received.left(4) == QByteArrayLiteral("PAIR") &&
                         connection.received.mid(4) == pairCode_->toLatin1();
    if (!matches) {
        socket->abort();
        wrongCode();
        return;
    }
    wrongInARow_ = 0;
    if (!payload_) {
        socket->abort();
        return;
    }
    ++sending_;
    emit changed();
    const qint64 total = 4 + payload_->size();
    auto written = std::make_shared<qint64>(0);
    auto sent = std::make_shared<bool>(false);
    auto done = [this, socket, sent] {
        if (*sent) return;
        *sent = true;
        sending_ = std::max(0, sending_ - 1);
        socket->disconnectFromHost();
        emit changed();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, [written, total, done](qint64 bytes) {
        *written += bytes;
        if (*written >= total) done();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [done](QAbstractSocket::SocketError) { done(); });
    socket->write(frame(*payload_));
}

void LiveLinkPublisher::wrongCode() {
    if (!isPublishing()) return;
    ++wrongInARow_;
    ++wrongInAll_;
    if (wrongInAll_ >= options_.limits.wrongCodesBeforeStop) {
        stopFor(LiveLinkProblem::tooManyWrongCodes, {});
        return;
    }
    // Each failure makes the next connection wait: 1 s, doubling, at most 30 s.
    const int doublings = std::min(wrongInARow_ - 1, 16);
    const auto wait = std::min(options_.limits.longestWait, options_.limits.firstWait * (1 << doublings));
    for (QTcpServer* server : servers_) server->pauseAccepting();
    pause_->start(wait);
    if (wrongInARow_ >= options_.limits.wrongCodesBeforeNewCode) drawNewCode();
    emit changed();
}

}  // namespace zentra
