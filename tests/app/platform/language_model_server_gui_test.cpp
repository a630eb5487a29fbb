// The language-model server backend against a fake OpenAI-compatible server on 127.0.0.1:
// the request it sends, streamed snapshots, an error answer, a cancel, and the loopback rule.

#include "app/platform/language_model_server.h"

#include <QTcpServer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "tests/support/flood_server.h"

namespace zentra::language_model_server_test {

using testing::FloodServer;

// Answers one request with `reply` (written in pieces as given) and remembers what it received.
class FakeServer {
public:
    // With keepOpen the reply is written but the connection stays up, so the client sees no end of
    // stream and writeMore() can add bytes later.
    explicit FakeServer(QList<QByteArray> reply, bool keepOpen = false) : reply_(std::move(reply)), keepOpen_(keepOpen) {
        // Port 0 lets the system pick a free port, which address() reads back, so several fake
        // servers can run in one test.
        EXPECT_TRUE(server_.listen(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            socket_ = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                // A request can arrive over several readyRead signals, so bytes pile up here until
                // the whole of it is in.
                received += socket->readAll();
                const qsizetype headerEnd = received.indexOf("\r\n\r\n");
                // The answered flag keeps bytes that arrive after the reply from setting off a
                // second one.
                if (answered || headerEnd < 0) return;
                const QByteArray lengthHeader = "Content-Length: ";
                const qsizetype at = received.indexOf(lengthHeader);
                // Without a Content-Length header the length is 0 and the request counts as
                // complete at the blank line that ends its headers.
                const qsizetype length =
                    at < 0 ? 0 : received.mid(at + lengthHeader.size(), received.indexOf("\r\n", at) - at - lengthHeader.size()).toLongLong();
                // The 4 is the size of the blank-line marker "\r\n\r\n". With headerEnd at 200 and
                // a length of 50, the reply waits for 254 bytes.
                if (received.size() < headerEnd + 4 + length) return;
                answered = true;
                // The pieces go out in order, but TCP may join or split them, so a test cannot
                // count on one read per piece.
                for (const QByteArray& piece : reply_) socket->write(piece);
                socket->flush();
                // disconnectFromHost() closes after the pending bytes are written, so the reply is
                // not cut short. For replies without a Content-Length this close marks the end of
                // the body.
                if (!keepOpen_) socket->disconnectFromHost();
            });
        });
    }
    // More bytes on the open connection (a server that keeps going).
    void writeMore(const QByteArray& bytes) {
        // Bytes written before the reply would land ahead of its status line and spoil the HTTP
        // answer, hence the check on answered.
        if (socket_ && answered) socket_->write(bytes);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    nlohmann::json body() const {
        // The last argument turns parse exceptions off: a broken body comes back as a discarded
        // value, which fails the caller's is_object() check instead of throwing.
        return nlohmann::json::parse(received.mid(received.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    }

    // The raw request, headers and body together; tests look in it for the request line and for
    // single headers.
    QByteArray received;
    bool answered = false;

private:
    QTcpServer server_;
    // Points to the latest connection. The socket belongs to server_, as its pending connections
    // are its children, so it is not deleted here.
    QTcpSocket* socket_ = nullptr;
    QList<QByteArray> reply_;
    bool keepOpen_;
};

// Builds one server-sent event; the blank line at the end closes it. The content goes into the
// JSON unescaped, so pass text without quotes, backslashes or line breaks.
QByteArray event(const char* content) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + QByteArray(content) + "\"}}]}\n\n";
}

TEST(LanguageModelServer, StreamsSnapshotsFromTheChatEndpoint) {
    // The fake server lives on the test's own thread, so it can answer only while respond() lets
    // the event loop run.
    FakeServer server({"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n", event("The "),
                       event("groups differ."), "data: [DONE]\n\n"});
    // The address has no path; the request line checked below shows that the backend adds
    // /v1/chat/completions itself.
    LanguageModelServerBackend backend(QUrl(server.address()), QStringLiteral("local-model"));
    EXPECT_TRUE(backend.unavailableReason().isEmpty());
    QStringList snapshots;
    const DraftingOutcome outcome = backend.respond({QStringLiteral("Be careful."), QStringLiteral("t(38) = 2.10")},
                                                    [&](const QString& s) { snapshots << s; }, [] { return false; });
    EXPECT_FALSE(outcome.error) << outcome.error.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.text, QStringLiteral("The groups differ."));
    // Each snapshot is the whole text so far, not the newest piece: "The " and then "The groups
    // differ.", so a receiver replaces its text rather than appending.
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
    // The 500 answer has an empty body, so the message rests on the status code alone.
    EXPECT_EQ(error.error, QStringLiteral("The language-model server answered with an error (HTTP 500)."));

    // A whole answer carries its text in message.content, while a streamed event carries it in
    // delta.content. The backend has to accept both forms.
    const QByteArray json = R"({"choices":[{"message":{"role":"assistant","content":"Whole answer."}}]})";
    FakeServer whole({"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) +
                      "\r\nConnection: close\r\n\r\n" + json});
    // This address already names the full endpoint, unlike the bare host and port in the streaming
    // test.
    LanguageModelServerBackend plain(QUrl(whole.address() + QStringLiteral("/v1/chat/completions")), QString());
    const DraftingOutcome outcome = plain.respond({}, {}, [] { return false; });
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.text, QStringLiteral("Whole answer."));
}

TEST(LanguageModelServer, ACancelStopsAStreamThatGoesOn) {
    // The stream has neither a [DONE] event nor a closing connection, so the end has to come from
    // the client's side.
    FakeServer server({"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n", event("Partial")}, true);
    LanguageModelServerBackend backend(QUrl(server.address()), QString());
    bool stop = false;
    // The first snapshot sets stop, so the cancel check turns true after text has come in. That
    // makes "Partial" certain to be in the outcome, which keeps it despite the cancel.
    const DraftingOutcome outcome = backend.respond({}, [&](const QString&) { stop = true; }, [&] { return stop; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.text, QStringLiteral("Partial"));
}

// There is no Content-Length, so the body runs until the connection closes.
QByteArray streamHead() { return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n"; }

QByteArray wholeAnswer(const QByteArray& json) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) +
           "\r\nConnection: close\r\n\r\n" + json;
}

// A server may answer with anything: an event of the wrong shape is skipped, an answer with no
// text where the text belongs says so, and nothing ends the application.
TEST(LanguageModelServer, AnswersOfTheWrongShapeAreSkippedOrRefused) {
    // The wording is pinned once here; the cases below and later tests compare against the
    // function's result.
    const QString unreadable = LanguageModelServerBackend::unreadableAnswerMessage();
    EXPECT_EQ(unreadable, QStringLiteral("The language model's answer could not be read."));
    // In each case, text is what must be left at the end, and fails says whether the
    // unreadable-answer error must come with it. Most streamed cases have no [DONE], so the close
    // of the connection must end them normally too.
    const struct {
        const char* label;
        QList<QByteArray> reply;
        const char* text;
        bool fails;
    } cases[] = {
        {"a number event", {streamHead(), "data: 1\n\n", event("kept"), "data: [DONE]\n\n"}, "kept", false},
        {"a choice that is a number", {streamHead(), "data: {\"choices\":[1]}\n\n", event("kept")}, "kept", false},
        {"choices an object", {streamHead(), "data: {\"choices\":{\"0\":1}}\n\n", event("kept")}, "kept", false},
        {"a delta that is a string", {streamHead(), "data: {\"choices\":[{\"delta\":\"x\"}]}\n\n", event("kept")}, "kept", false},
        {"content a number", {streamHead(), "data: {\"choices\":[{\"delta\":{\"content\":5}}]}\n\n", event("kept")}, "kept", false},
        {"a list event", {streamHead(), "data: [1,2]\n\n", "data: null\n\n", "data: \"text\"\n\n", event("kept")}, "kept", false},
        {"no JSON at all", {streamHead(), "data: {{{\n\n", event("kept")}, "kept", false},
        {"only wrong events", {streamHead(), "data: 1\n\n", "data: {\"choices\":[1]}\n\n"}, "", true},
        {"a message that is a number", {wholeAnswer(R"({"choices":[{"message":1}]})")}, "", true},
        {"a message that is a list", {wholeAnswer(R"({"choices":[{"message":["x"]}]})")}, "", true},
        {"a choice that is a string", {wholeAnswer(R"({"choices":["x"]})")}, "", true},
        {"an answer that is a number", {wholeAnswer("7")}, "", true},
        {"an answer that is a list", {wholeAnswer("[{\"choices\":[]}]")}, "", true},
        {"content null", {wholeAnswer(R"({"choices":[{"message":{"content":null}}]})")}, "", true},
    };
    for (const auto& c : cases) {
        FakeServer server(c.reply);
        LanguageModelServerBackend backend(QUrl(server.address()), QString());
        const DraftingOutcome outcome = backend.respond({}, [](const QString&) {}, [] { return false; });
        EXPECT_EQ(outcome.text, QString::fromLatin1(c.text)) << c.label;
        // Comparing with nullopt also proves that a skipped event leaves no error behind once
        // usable text follows. A stream with nothing but wrong events has no text and does fail.
        EXPECT_EQ(outcome.error, c.fails ? std::optional(unreadable) : std::nullopt) << c.label;
    }
}

// An answer past its size cap keeps what came and stops reading; a line without end, or a
// whole answer larger than any, is refused without being held.
TEST(LanguageModelServer, AnswersAreCutAtTheirSizeCaps) {
    using Limits = LanguageModelServerLimits;
    const QByteArray chunk = event(QByteArray(1000, 'w').constData());
    QList<QByteArray> many{streamHead()};
    // The loop runs until at least 5000 characters more than the cap are queued, in events of 1000
    // each, so the cut falls before the stream's own end.
    for (qsizetype sent = 0; sent < Limits::maxAnswerCharacters + 5000; sent += 1000) many << chunk;
    FakeServer big(many);
    LanguageModelServerBackend bigBackend(QUrl(big.address()), QString());
    // Counted to show that snapshots are spaced out: one per event would give about
    // maxAnswerCharacters / 1000, and fewer than half of that is allowed.
    int snapshots = 0;
    QString lastSnapshot;
    const DraftingOutcome cut = bigBackend.respond({}, [&](const QString& text) {
        ++snapshots;
        lastSnapshot = text;
    }, [] { return false; });
    EXPECT_FALSE(cut.error);
    EXPECT_EQ(cut.text.size(), Limits::maxAnswerCharacters);
    // Although snapshots are spaced out, the last one must hold the final text, or a display fed
    // by them would miss the end.
    EXPECT_EQ(lastSnapshot, cut.text);
    // Snapshots are handed on a few times a second, not once per event.
    EXPECT_LT(snapshots, Limits::maxAnswerCharacters / 1000 / 2);

    // With its "data: " prefix the line is 16 bytes over maxLineBytes and has no line feed. The
    // readable event before it does not prevent the error.
    const QByteArray endless = "data: " + QByteArray(Limits::maxLineBytes + 10, 'x');
    FakeServer longLine({streamHead(), event("first "), endless});
    LanguageModelServerBackend lineBackend(QUrl(longLine.address()), QString());
    EXPECT_EQ(lineBackend.respond({}, {}, [] { return false; }).error, LanguageModelServerBackend::unreadableAnswerMessage());

    // The JSON string is left open and no length is announced, so the size has to be noticed while
    // the body is being read.
    FakeServer huge({"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
                     "{\"choices\":[{\"message\":{\"content\":\"" + QByteArray(Limits::maxLineBytes + 10, 'x')});
    LanguageModelServerBackend hugeBackend(QUrl(huge.address()), QString());
    EXPECT_EQ(hugeBackend.respond({}, {}, [] { return false; }).error, LanguageModelServerBackend::unreadableAnswerMessage());
}

// A server that drips a byte at a time never goes silent, so the whole request has its own limit.
TEST(LanguageModelServer, ADripIsStoppedByTheRequestLimit) {
    FakeServer server({streamHead(), event("Slow")}, true);
    QTimer drip;
    // A line starting with a colon is a comment in an event stream: it adds no text but counts as
    // activity. One comes every 20 ms, well inside the 200 ms silence limit, so the 400 ms request
    // limit is what ends the call.
    QObject::connect(&drip, &QTimer::timeout, [&] { server.writeMore(": \n"); });
    drip.start(20);
    LanguageModelServerLimits limits;
    limits.request = std::chrono::milliseconds(400);
    limits.silence = std::chrono::milliseconds(200);
    LanguageModelServerBackend backend(QUrl(server.address()), QString(), limits);
    QElapsedTimer clock;
    clock.start();
    const DraftingOutcome outcome = backend.respond({}, {}, [] { return false; });
    EXPECT_LT(clock.elapsed(), 5000);
    // Text received before the limit stays in the outcome alongside the error.
    EXPECT_EQ(outcome.text, QStringLiteral("Slow"));
    EXPECT_TRUE(outcome.error && outcome.error->startsWith(QStringLiteral("The language-model server took longer than")))
        << outcome.error.value_or(QString()).toStdString();

    // Silence alone ends a request sooner.
    FakeServer quiet({streamHead(), event("Quiet")}, true);
    LanguageModelServerBackend silent(QUrl(quiet.address()), QString(), limits);
    // Nothing drips here, so the 200 ms silence limit runs out before the 400 ms request limit and
    // gives its own message.
    EXPECT_EQ(silent.respond({}, {}, [] { return false; }).error, QStringLiteral("The language-model server stopped answering."));
}

// A server sending short lines faster than they can be read (comment lines, empty lines, events
// with no text) is read no faster than the lines are: every byte counts against the stream's
// cap, the time limit is checked between lines, and what waits to be read stays small.
TEST(LanguageModelServer, AFloodOfShortLinesEndsAtACapWithLittleHeld) {
    const QByteArray head = streamHead() + event("Start ");
    const struct {
        const char* label;
        QByteArray line;
    } floods[] = {{"comment lines", ": x\n"},
                  {"empty lines", "\n"},
                  {"events with no text", "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n\n"}};
    // 256 KiB, a quarter of the 1 MiB stream cap set below, so a backend that took in the whole
    // allowance before reading lines would fail.
    constexpr qsizetype smallBacklog = 256 * 1024;
    for (const auto& flood : floods) {
        // The byte cap comes first.
        LanguageModelServerLimits capped;
        capped.streamBytes = 1024 * 1024;
        FloodServer bytes(head, flood.line, qint64(256) * 1024 * 1024);
        LanguageModelServerBackend byteBackend(QUrl(bytes.address()), QString(), capped);
        const DraftingOutcome cut = byteBackend.respond({}, {}, [] { return false; });
        EXPECT_EQ(cut.error, LanguageModelServerBackend::unreadableAnswerMessage()) << flood.label;
        // The text from before the flood survives, and no flood line adds to it.
        EXPECT_EQ(cut.text, QStringLiteral("Start ")) << flood.label;
        EXPECT_LT(byteBackend.largestBacklog(), smallBacklog) << flood.label;
        // The cap plus what the connection's buffers hold on the way.
        EXPECT_LT(bytes.sentWhenDone(), capped.streamBytes + qint64(32) * 1024 * 1024) << flood.label;

        // The time limit comes first.
        LanguageModelServerLimits timed;
        timed.request = std::chrono::milliseconds(500);
        // The byte cap is raised to 1 TiB, out of reach within 500 ms, so the request limit must
        // be what stops this run.
        timed.streamBytes = qsizetype(1) << 40;
        FloodServer endless(head, flood.line, qint64(1) << 40);
        LanguageModelServerBackend timeBackend(QUrl(endless.address()), QString(), timed);
        const DraftingOutcome late = timeBackend.respond({}, {}, [] { return false; });
        EXPECT_TRUE(late.error && late.error->startsWith(QStringLiteral("The language-model server took longer than")))
            << flood.label << ": " << late.error.value_or(QString()).toStdString();
        EXPECT_EQ(late.text, QStringLiteral("Start ")) << flood.label;
        EXPECT_LT(timeBackend.largestBacklog(), smallBacklog) << flood.label;
    }
}

// `size` zero bytes as gzip, made a piece at a time: about 1 MB for 1 GiB.
QByteArray gzippedZeros(qint64 size) {
    // Zero initialisation leaves the allocator fields null, which zlib takes as a request for its
    // default allocators; they must be set before deflateInit2.
    z_stream stream{};
    // 15 is the largest window size, and adding 16 asks zlib for a gzip header and trailer instead
    // of its own format.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // One 1 MiB block is fed again and again, so the input is never held at full size: 1 GiB takes
    // 1024 rounds, and 1000 bytes take one short round.
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 fed = 0;;) {
        const qint64 piece = std::min<qint64>(zeros.size(), size - fed);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = static_cast<uInt>(piece);
        fed += piece;
        // The round that brings fed up to size must pass Z_FINISH, or the stream would lack its
        // end and trailer. A size of 0 finishes in its first round.
        const int flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        // A full output buffer means deflate may have more to give, so it is called again until
        // some room is left over.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH) {
            EXPECT_EQ(status, Z_STREAM_END);
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// A compressed answer that inflates to 1 GiB (about 1 MB sent) is not waited on until the server
// seems silent: the server is asked for the answer as it is, and one it compresses anyway cannot
// be read. The time limits lie far beyond the test, which gives up (a cancel) after a minute.
TEST(LanguageModelServer, ACompressedAnswerThatInflatesHugeCannotBeRead) {
    const QByteArray bomb = gzippedZeros(qint64(1) << 30);
    // Makes sure the body really is small on the wire, so that its inflated size is what the
    // backend is tested against.
    EXPECT_LT(bomb.size(), 2 * 1024 * 1024);
    for (const char* type : {"text/event-stream", "application/json"}) {
        FakeServer server({"HTTP/1.1 200 OK\r\nContent-Type: " + QByteArray(type) +
                               "\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(bomb.size()) +
                               "\r\nConnection: close\r\n\r\n",
                           bomb});
        LanguageModelServerLimits limits;
        limits.request = std::chrono::hours(1);
        limits.silence = std::chrono::hours(1);
        LanguageModelServerBackend backend(QUrl(server.address()), QString(), limits);
        QElapsedTimer clock;
        clock.start();
        // The cancel is a way out for the test alone: the check that cancelled is false proves the
        // backend ended the request itself.
        const DraftingOutcome outcome = backend.respond({}, {}, [&] { return clock.elapsed() > 60'000; });
        EXPECT_FALSE(outcome.cancelled) << type;
        EXPECT_EQ(outcome.error, LanguageModelServerBackend::unreadableAnswerMessage()) << type;
        EXPECT_TRUE(outcome.text.isEmpty()) << type;
        // The line breaks on both sides match the complete header line, so a list offering other
        // encodings as well would not pass.
        EXPECT_TRUE(server.received.contains("\r\nAccept-Encoding: identity\r\n")) << server.received.left(400).toStdString();
    }
    // An error answer compressed all the same is still told by its status.
    const QByteArray small = gzippedZeros(1000);
    // The status must win over the encoding here: the same gzip header on a 200 answer gives the
    // unreadable-answer message.
    FakeServer failing({"HTTP/1.1 500 Internal Server Error\r\nContent-Encoding: gzip\r\nContent-Length: " +
                        QByteArray::number(small.size()) + "\r\nConnection: close\r\n\r\n" + small});
    LanguageModelServerBackend broken(QUrl(failing.address()), QString());
    EXPECT_EQ(broken.respond({}, {}, [] { return false; }).error,
              QStringLiteral("The language-model server answered with an error (HTTP 500)."));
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
        // The test starts no server for these addresses, so usable speaks of the address alone and
        // not of whether anything answers there.
        EXPECT_EQ(backend.unavailableReason().isEmpty(), c.usable) << c.address;
        EXPECT_EQ(backend.runsOnThisComputer(), c.usable) << c.address;
    }
    LanguageModelServerBackend remote(QUrl(QStringLiteral("https://api.example.com")), QString());
    // respond() reports the refusal itself, so a caller that did not ask unavailableReason() first
    // still gets an error.
    EXPECT_TRUE(remote.respond({}, {}, {}).error);
}

}  // namespace zentra::language_model_server_test
