#pragma once

// The live link: serves the window's presentation packet to a paired tablet on the local
// network. A tablet connects over TCP, sends "PAIR" and the four-digit code shown on screen, and
// receives the packet once as a frame (a big-endian 32-bit length, then the bytes); the
// connection then closes. The protocol is the tablet's, so it stays exactly this.
//
// What keeps it safe on a shared network: it listens only on loopback, private and link-local
// addresses; only a well-formed request ("PAIR" and four digits) counts as a code, and anything
// else is closed at its first wrong byte; nothing a connection sends after its request is read,
// so junk on a held or paired connection costs no memory; the code is replaced after 5 wrong
// codes in a row and the link stops after 20 in all; each wrong code makes the next request wait
// (1 s, doubling up to 30 s, also across new codes), new connections and requests on open ones
// alike; a connection has 3 s to send its request; at most 8 connections are open at once and at
// most 2 unpaired ones per peer (an IPv6 peer counts as its /64), and a newcomer over either cap
// replaces the oldest unpaired connection, so idle connections cannot lock a tablet out; a
// paired tablet has 30 s to take its packet; packets over 64 MiB are refused.

#include "app/review/service_advertiser.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zentra {

struct LiveLinkLimits {
    int wrongCodesBeforeNewCode = 5;
    int wrongCodesBeforeStop = 20;
    std::chrono::milliseconds firstWait{1000};
    std::chrono::milliseconds longestWait{30000};
    // From connecting to a whole request; a drip of bytes does not extend it.
    std::chrono::milliseconds unpairedDeadline{3000};
    // From pairing to the last byte of the packet written.
    std::chrono::milliseconds writeTimeout{30000};
    int maxConnections = 8;
    int maxUnpairedPerPeer = 2;
    qint64 maxPayloadBytes = qint64(64) * 1024 * 1024;
};

// Why a link is not running, for the sheet.
enum class LiveLinkProblem { none, noPacket, payloadTooLarge, portUnavailable, tooManyWrongCodes };

class LiveLinkPublisher final : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint16_t defaultPort = 9847;

    struct Options {
        std::uint16_t port = defaultPort;  // 0: any free port (tests)
        // The addresses to listen on; empty: this computer's loopback, private and link-local ones.
        std::function<QList<QHostAddress>()> addresses;
        std::unique_ptr<ServiceAdvertiser> advertiser;  // none: announce nothing
        LiveLinkLimits limits;
        std::function<int()> drawCode;  // 0..9999; none: the system's secure random source
    };

    explicit LiveLinkPublisher(Options options, QObject* parent = nullptr);
    ~LiveLinkPublisher() override;

    // Starts (or restarts, with a new code) a link serving `packet`.
    void start(std::optional<QByteArray> packet);
    // Stops listening and announcing, forgets the code and the packet.
    void stop();
    // The packet the next paired tablet receives; one over the size limit is refused (and the
    // link keeps the one it had).
    bool setPayload(const QByteArray& packet);

    bool isPublishing() const { return !servers_.empty(); }
    const std::optional<QString>& pairCode() const { return pairCode_; }
    const std::optional<QByteArray>& payload() const { return payload_; }
    // Paired connections whose packet is being sent.
    int connectedClients() const { return sending_; }
    // Connections open now, paired or not.
    int openConnections() const { return static_cast<int>(connections_.size()); }
    LiveLinkProblem problem() const { return problem_; }
    QString problemDetail() const { return problemDetail_; }
    QString hostName() const { return hostName_; }
    // The port the link listens on (the chosen one when started with 0).
    std::uint16_t listeningPort() const { return listeningPort_; }
    // True while the link listens only on loopback addresses: this computer has no network, so
    // no tablet can reach it.
    bool listensOnLoopbackOnly() const;
    // The wait the latest wrong code set (zero before any, and after a tablet pairs).
    std::chrono::milliseconds currentWait() const { return currentWait_; }

    // The peer a connection counts against: an IPv4 address (IPv4-mapped ones included), or an
    // IPv6 address's /64 network, which one host can fill with addresses of its own.
    static QString peerKey(const QHostAddress& address);

    // This computer's name as the sheet shows it: "<name>.local", or "this computer".
    static QString defaultHostName();
    // The addresses a link listens on: loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7)
    // and link-local addresses of the interfaces that are up.
    static QList<QHostAddress> localNetworkAddresses();
    static bool isLocalNetworkAddress(const QHostAddress& address);
    // The frame sent to a paired tablet.
    static QByteArray frame(const QByteArray& packet);

signals:
    // Any of the fields above changed.
    void changed();

private:
    struct Connection {
        QByteArray received;
        QTimer* deadline = nullptr;
        QString peer;
        std::uint64_t arrival = 0;
        bool answered = false;
        bool held = false;  // a whole request waiting for the wait after a wrong code to end
    };
    void accept(QTcpServer* server);
    void readRequest(QTcpSocket* socket);
    void judge(QTcpSocket* socket);
    void judgeHeldRequests();
    void send(QTcpSocket* socket);
    // Makes room for a newcomer from `peer`; false when every open connection is paired.
    bool makeRoomFor(const QString& peer);
    QTcpSocket* oldestUnpaired(const QString* peer) const;
    void drop(QTcpSocket* socket);
    void forget(QTcpSocket* socket, bool destroyed);
    void wrongCode();
    void drawNewCode();
    void stopFor(LiveLinkProblem problem, const QString& detail);
    void closeListeners();

    Options options_;
    std::vector<QTcpServer*> servers_;
    std::map<QTcpSocket*, Connection> connections_;
    std::optional<QString> pairCode_;
    std::optional<QByteArray> payload_;
    int sending_ = 0;
    int wrongInARow_ = 0;
    int wrongInAll_ = 0;
    int waitStep_ = 0;
    std::chrono::milliseconds currentWait_{0};
    std::uint64_t arrivals_ = 0;
    QTimer* pause_ = nullptr;
    LiveLinkProblem problem_ = LiveLinkProblem::none;
    QString problemDetail_;
    QString hostName_;
    std::uint16_t listeningPort_ = 0;
};

}  // namespace zentra
