#pragma once

// The per-user socket through which a second start of the application (`zentra --intent
// descriptives`, a desktop action) hands its request to the one already running and exits.
//
// The socket lives in the user's runtime folder and only the user can open it; the server also
// asks the kernel who is on the other end and drops anyone else. A request is one intent name
// and a line feed, read with a small size cap and a time limit, and only the names of the
// intent table are carried out: a stuck or talkative client costs the running window nothing.

#include "app/state/command_bus.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace zentra {

namespace IntentChannel {

// Longer requests are refused unread; every intent name is far shorter.
inline constexpr qsizetype kMaximumRequestBytes = 64;
inline constexpr int kReadTimeoutMilliseconds = 2000;
// How long a second start waits for the running one to take its request.
inline constexpr int kHandOffTimeoutMilliseconds = 3000;

// The socket's path in `runtimeFolder`.
QString socketPath(const QString& runtimeFolder);
// A folder only this user can use for the socket: `xdgRuntimeDir` when it is an absolute path to
// a folder of this user's that no one else may enter, else `<tempFolder>/zentra-<uid>`, made
// (or found) with user-only access; nothing when neither is safe. A shared folder would let
// another user put a socket of their own where requests are sent.
std::optional<QString> privateRuntimeFolder(const QByteArray& xdgRuntimeDir, const QString& tempFolder);
// The socket's path in this user's private runtime folder; empty when there is none (the
// application then runs without the socket and says so in its log).
QString socketPath();

enum class HandOff {
    noServer,   // nobody listens: this process should start and carry the intent out itself
    delivered,  // the running instance took the request
    refused,    // the running instance answered but did not take it (an unknown name)
    noAnswer,   // something listens but did not answer in time
};

// Sends `name` to the instance listening on `path`, waiting at most `timeoutMilliseconds`. Only
// an instance run by this user is told anything: a socket of another user's is no server.
HandOff handOff(const QString& path, const QString& name, int timeoutMilliseconds = kHandOffTimeoutMilliseconds);

}  // namespace IntentChannel

class IntentServer final : public QObject {
    Q_OBJECT
public:
    explicit IntentServer(QString path, QObject* parent = nullptr);
    ~IntentServer() override;

    // Starts listening; a socket file left behind by an instance that ended without removing
    // it is replaced, a live one is not. False when the socket cannot be made (or has no path).
    bool listen();
    QString path() const { return path_; }

signals:
    // Only for a name of the intent table, from a client of this user.
    void intentReceived(const zentra::BusRequest& request);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString path_;
    QLocalServer* server_;
};

// The user id of the process at the other end of a local socket, when the kernel tells it.
std::optional<unsigned> peerUserId(qintptr socketDescriptor);

}  // namespace zentra
