// The language-model server backend against a fake OpenAI-compatible server on 127.0.0.1:
// the request it sends, streamed snapshots, an error answer, a cancel, and the loopback rule.

#include "app/platform/language_model_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zentra::language_model_server_test {

// Answers one request with `reply` (written in pieces as given) and remembers what it received.
class FakeServer {
public:
    explicit FakeServer(QList<QByteArray> reply, bool keepOpen = false) : reply_(std::move(reply)), keepOpen_(keepOpen) {
        EXPECT_TRUE(server_.listen(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                received += socket->readAll();
                const qsizetype headerEnd = received.indexOf("\r\n\r\n");
                if (answered || headerEnd < 0) return;
                const QByteArray lengthHeader = "Content-Length: ";
                const qsizetype at = received.indexOf(lengthHeader);
                const qsizetype length =
                    at < 0 ? 0 : received.mid(at + lengthHeader.size(), received.indexOf("\r\n", at) - at - lengthHeader.size()).toLongLong();
                if (received.size() < headerEnd + 4 + length) return;
                answered = true;
                for (const QByteArray& piece : reply_) socket->write(piece);
                socket->flush();
                if (!keepOpen_) socket->disconnectFromHost();
            });
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    nlohmann::json body() const {
        return nlohmann::json::parse(received.mid(received.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    }

    QByteArray received;
    bool answered = false;

private:
    QTcpServer server_;
    QList<QByteArray> reply_;
    bool keepOpen_;
};

QByteArray event(const char* content) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + QByteArray(content) + "\"}}]}\n\n";
}

TEST(LanguageModelServer, StreamsSnapshotsFromTheChatEndpoint) {
    FakeServer server({"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n", event("The "),
                       event("groups differ."), "data: [DONE]\n\n"});
    LanguageModelServerBackend backend(QUrl(server.address()), QStringLiteral("local-model"));
    EXPECT_TRUE(backend.unavailableReason().isEmpty());
    QStringList snapshots;
    const DraftingOutcome outcome = backend.respond({QStringLiteral("Be careful."), QStringLiteral("t(38) = 2.10")},
                                                    [&](const QString& s) { snapshots << s; }, [] { return false; });
    EXPECT_FALSE(outcome.error) << outcome.error.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.text, QStringLiteral("The groups differ."));
    EXPECT_EQ(snapshots, (QStringList{"The ", "The groups differ."}));
    EXPECT_TRUE(server.received.startsWith("POST /v1/chat/completions HTTP/1.1"));
    const auto body = server.body();
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["model"], "local-model");
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"], "Be careful.");
    EXPECT_EQ(body["messages"][1]["content"], "t(38) = 2.10");
}

TEST(LanguageModelServer, AServerErrorAndAWholeAnswer) {
    FakeServer failing({"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    LanguageModelServerBackend broken(QUrl(failing.address()), QString());
    const DraftingOutcome error = broken.respond({}, {}, [] { return false; });
    EXPECT_EQ(error.error, QStringLiteral("The language-model server answered with an error (HTTP 500)."));

    const QByteArray json = R"({"choices":[{"message":{"role":"assistant","content":"Whole answer."}}]})";
    FakeServer whole({"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) +
                      "\r\nConnection: close\r\n\r\n" + json});
    LanguageModelServerBackend plain(QUrl(whole.address() + QStringLiteral("/v1/chat/completions")), QString());
    const DraftingOutcome outcome = plain.respond({}, {}, [] { return false; });
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.text, QStringLiteral("Whole answer."));
}

TEST(LanguageModelServer, ACancelStopsAStreamThatGoesOn) {
    FakeServer server({"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n", event("Partial")}, true);
    LanguageModelServerBackend backend(QUrl(server.address()), QString());
    bool stop = false;
    const DraftingOutcome outcome = backend.respond({}, [&](const QString&) { stop = true; }, [&] { return stop; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.text, QStringLiteral("Partial"));
}

// Only a server on this computer is used: anything else is refused before a connection.
TEST(LanguageModelServer, OnlyLoopbackAddressesAreUsed) {
    const struct {
        const char* address;
        bool usable;
    } cases[] = {{"http://127.0.0.1:8080", true}, {"http://localhost:11434", true}, {"http://[::1]:8080", true},
                 {"https://api.example.com", false}, {"http://192.168.1.10:8080", false}, {"ftp://127.0.0.1", false},
                 {"http://127.attacker.example:8080", false}, {"http://127.1.2.3:8080", true},
                 {"", false}};
    for (const auto& c : cases) {
        LanguageModelServerBackend backend(QUrl(QString::fromLatin1(c.address)), QString());
        EXPECT_EQ(backend.unavailableReason().isEmpty(), c.usable) << c.address;
        EXPECT_EQ(backend.runsOnThisComputer(), c.usable) << c.address;
    }
    LanguageModelServerBackend remote(QUrl(QStringLiteral("https://api.example.com")), QString());
    EXPECT_TRUE(remote.respond({}, {}, {}).error);
}

}  // namespace zentra::language_model_server_test
