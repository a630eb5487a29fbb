// The per-user intent socket: what the running instance takes from it, and a real second start
// of the application handing its request over and exiting.
#include "app/platform/intent_channel.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>
#include <QFile>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zentra {
namespace {

// What a client gets back for raw bytes written to the server, and whether the server took them.
struct IntentExchange {
    QByteArray answer;
    bool connectionClosed = false;
};

IntentExchange sendRawIntent(const QString& path, const QByteArray& bytes) {
    IntentExchange result;
    QLocalSocket socket;
    socket.connectToServer(path);
    EXPECT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.flush();
    // The server runs on this thread: spin the event loop until it answers or hangs up.
    (void)QTest::qWaitFor([&] {
        result.answer += socket.readAll();
        return result.answer.contains('\n') || socket.state() == QLocalSocket::UnconnectedState;
    }, 5000);
    result.answer += socket.readAll();
    result.connectionClosed = socket.state() == QLocalSocket::UnconnectedState ||
                              QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000);
    return result;
}

TEST(IntentServer, TakesOnlyTheTableNamesWithinTheSizeCap) {
    QTemporaryDir runtime;
    IntentServer server(IntentChannel::socketPath(runtime.path()));
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &IntentServer::intentReceived);

    struct Case {
        QByteArray bytes;
        QByteArray answer;  // empty: the server hangs up without answering
        bool taken;
    };
    const Case cases[] = {
        {"descriptives\n", "ok\n", true},
        {"userGuide\n", "ok\n", true},
        {"import\n", "ok\n", true},
        {"Descriptives\n", "ignored\n", false},
        {"open\n", "ignored\n", false},
        {"\n", "ignored\n", false},
        // A name longer than the cap is never read to its end.
        {QByteArray(IntentChannel::kMaximumRequestBytes + 10, 'x') + '\n', "", false},
        {QByteArray(4096, 'd'), "", false},
    };
    int taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.left(20).toStdString());
        const IntentExchange exchange = sendRawIntent(server.path(), c.bytes);
        EXPECT_EQ(exchange.answer, c.answer);
        EXPECT_TRUE(exchange.connectionClosed);
        QTest::qWait(20);  // the request is carried out from the event loop
        if (c.taken) ++taken;
        EXPECT_EQ(received.size(), taken);
    }
    ASSERT_EQ(received.size(), 3);
    const auto first = received.at(0).at(0).value<BusRequest>();
    EXPECT_EQ(first.kind, BusRequestKind::navigate);
    EXPECT_EQ(first.value, QStringLiteral("descriptives"));
    const auto third = received.at(2).at(0).value<BusRequest>();
    EXPECT_EQ(third.kind, BusRequestKind::action);
    EXPECT_EQ(third.value, QStringLiteral("import"));
}

TEST(IntentServer, DropsAClientThatNeverEndsItsLine) {
    QTemporaryDir runtime;
    IntentServer server(IntentChannel::socketPath(runtime.path()));
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &IntentServer::intentReceived);
    QLocalSocket socket;
    socket.connectToServer(server.path());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("descriptives");  // no line feed, ever
    socket.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                                IntentChannel::kReadTimeoutMilliseconds + 5000));
    EXPECT_EQ(received.size(), 0);
}

TEST(IntentServer, ReplacesALeftoverSocketButNotALiveOne) {
    QTemporaryDir runtime;
    const QString path = IntentChannel::socketPath(runtime.path());
    {
        IntentServer live(path);
        ASSERT_TRUE(live.listen());
        IntentServer second(path);
        EXPECT_FALSE(second.listen());
        // The running one still has its socket.
        EXPECT_EQ(sendRawIntent(path, "import\n").answer, "ok\n");
    }
    // What a crashed instance leaves: a socket file nobody answers on.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(path));
    IntentServer after(path);
    EXPECT_TRUE(after.listen());
    EXPECT_EQ(sendRawIntent(path, "userGuide\n").answer, "ok\n");
}

TEST(IntentServer, PeerIsThisUser) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(peerUserId(pair[0]), static_cast<unsigned>(::geteuid()));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ(peerUserId(-1), std::nullopt);
}

// The socket goes only into a folder no other user can enter: the runtime folder when it is
// private, else a user-only folder of our own in the temporary folder, else nowhere (and then
// there is no socket, rather than one in a shared place another user could take first).
TEST(IntentServer, TheSocketFolderIsPrivateOrThereIsNone) {
    QTemporaryDir base;
    const QString temp = base.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const QString own = QDir(temp).filePath(QStringLiteral("zentra-%1").arg(::geteuid()));
    const QString runtime = base.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    const auto mode = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    };

    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    EXPECT_EQ(IntentChannel::privateRuntimeFolder(QFile::encodeName(runtime), temp), runtime);
    // Shared with the group, relative, or unset: our own folder in the temporary folder, made private.
    ::chmod(QFile::encodeName(runtime).constData(), 0750);
    for (const QByteArray& xdg : {QFile::encodeName(runtime), QByteArray("run"), QByteArray()}) {
        EXPECT_EQ(IntentChannel::privateRuntimeFolder(xdg, temp), own) << xdg.toStdString();
        EXPECT_EQ(mode(own), 0700u);
    }
    // A folder of that name anyone may write to, or a link in its place, is not used (nor changed).
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    EXPECT_EQ(IntentChannel::privateRuntimeFolder(QByteArray(), temp), std::nullopt);
    EXPECT_EQ(mode(own), 0777u);
    ASSERT_TRUE(QDir(own).removeRecursively());
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    ASSERT_TRUE(QFile::link(runtime, own));
    EXPECT_EQ(IntentChannel::privateRuntimeFolder(QByteArray(), temp), std::nullopt);

    // Without a folder there is no socket: a second start runs on its own.
    IntentServer none{QString()};
    EXPECT_FALSE(none.listen());
    EXPECT_EQ(IntentChannel::handOff(QString(), QStringLiteral("descriptives")), IntentChannel::HandOff::noServer);
}

// The application started a second time with "--intent": it hands the request to the running
// instance (here this test, listening in a private runtime folder) and exits 0.
TEST(IntentServer, ASecondStartHandsItsIntentOverAndExits) {
    QTemporaryDir runtime;
    IntentServer server(IntentChannel::socketPath(runtime.path()));
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &IntentServer::intentReceived);

    const auto startSecond = [&](const QString& name) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("HOME"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(ZENTRA_APP_BINARY), {QStringLiteral("--intent"), name});
        // The server answers from this thread's event loop, so wait with it running.
        EXPECT_TRUE(process->waitForStarted(10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 60000));
        return process;
    };

    const auto handed = startSecond(QStringLiteral("descriptives"));
    EXPECT_EQ(handed->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(handed->exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 2000));
    const auto request = received.at(0).at(0).value<BusRequest>();
    EXPECT_EQ(request.kind, BusRequestKind::navigate);
    EXPECT_EQ(request.value, QStringLiteral("descriptives"));

    // An unknown name is refused by the second start itself, which never reaches the socket.
    const auto unknown = startSecond(QStringLiteral("overview"));
    EXPECT_EQ(unknown->exitCode(), 2);
    QTest::qWait(50);
    EXPECT_EQ(received.size(), 1);
}

}  // namespace
}  // namespace zentra
