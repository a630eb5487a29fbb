#include "app/platform/intent_channel.h"

#include "app/state/desktop_intents.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace zentra {

namespace IntentChannel {

QString socketPath(const QString& runtimeFolder) { return QDir(runtimeFolder).filePath(QStringLiteral("zentra-intents")); }

namespace {

// A folder (not a link to one) of this user's that no one else may read, write or enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::optional<QString> privateRuntimeFolder(const QByteArray& xdgRuntimeDir, const QString& tempFolder) {
    if (xdgRuntimeDir.startsWith('/') && isPrivateFolder(xdgRuntimeDir)) return QFile::decodeName(xdgRuntimeDir);
    if (tempFolder.isEmpty()) return std::nullopt;
    const QString own = QDir(tempFolder).filePath(QStringLiteral("zentra-%1").arg(::geteuid()));
    const QByteArray native = QFile::encodeName(own);
    // Made with user-only access; one that is there already is used only when it is ours and
    // private (another user may have made it first, to listen in).
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!isPrivateFolder(native)) return std::nullopt;
    return own;
}

QString socketPath() {
    const auto folder = privateRuntimeFolder(qgetenv("XDG_RUNTIME_DIR"), QDir::tempPath());
    return folder ? socketPath(*folder) : QString();
}

HandOff handOff(const QString& path, const QString& name, int timeoutMilliseconds) {
    if (path.isEmpty()) return HandOff::noServer;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMilliseconds)) return HandOff::noServer;
    // Another user's socket in our place is no instance of ours: it hears nothing.
    if (const auto uid = peerUserId(socket.socketDescriptor()); !uid || *uid != static_cast<unsigned>(::geteuid())) {
        socket.abort();
        return HandOff::noServer;
    }
    socket.write(name.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMilliseconds)) return HandOff::noAnswer;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kMaximumRequestBytes) {
        if (!socket.waitForReadyRead(timeoutMilliseconds)) break;
        answer += socket.read(kMaximumRequestBytes + 1 - answer.size());
    }
    socket.disconnectFromServer();
    if (answer == "ok\n") return HandOff::delivered;
    if (answer == "ignored\n") return HandOff::refused;
    return HandOff::noAnswer;
}

}  // namespace IntentChannel

std::optional<unsigned> peerUserId(qintptr socketDescriptor) {
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return static_cast<unsigned>(credentials.uid);
#else
    (void)socketDescriptor;
    return std::nullopt;
#endif
}

IntentServer::IntentServer(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)), server_(new QLocalServer(this)) {
    // Made readable and writable by this user only (the socket is created in a private folder
    // and moved into place).
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &IntentServer::accept);
}

IntentServer::~IntentServer() = default;

bool IntentServer::listen() {
    if (path_.isEmpty()) return false;
    // Asked first: the server makes its socket aside and moves it into place, which would
    // silently take the name from a running instance.
    {
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(500)) return false;
    }
    // Nobody answers, so a socket file there is what an instance that ended without removing it
    // left behind.
    QLocalServer::removeServer(path_);
    return server_->listen(path_);
}

void IntentServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto uid = peerUserId(socket->socketDescriptor());
        if (!uid || *uid != static_cast<unsigned>(geteuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A client that never finishes its line is dropped.
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        limit->start(IntentChannel::kReadTimeoutMilliseconds);
        socket->setProperty("zentraRequest", QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void IntentServer::readFrom(QLocalSocket* socket) {
    QByteArray request = socket->property("zentraRequest").toByteArray();
    if (request.contains('\n')) {
        socket->readAll();  // an answered request: anything after it is not read
        return;
    }
    request += socket->read(IntentChannel::kMaximumRequestBytes + 1 - request.size());
    socket->setProperty("zentraRequest", request);
    const qsizetype end = request.indexOf('\n');
    if (end < 0) {
        if (request.size() > IntentChannel::kMaximumRequestBytes) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const auto bus = intentRequest(QString::fromUtf8(request.left(end)));
    socket->write(bus ? "ok\n" : "ignored\n");
    socket->flush();
    socket->disconnectFromServer();
    // Carried out from the event loop, not from inside this socket's signal: an import opens a
    // modal file panel, during which the socket may go away.
    if (bus) QTimer::singleShot(0, this, [this, request = *bus] { emit intentReceived(request); });
}

}  // namespace zentra
