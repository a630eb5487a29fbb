#include "app/platform/language_model_server.h"

#include "app/platform/bounded_reply.h"
#include "app/state/loopback_host.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zentra {

LanguageModelServerBackend::LanguageModelServerBackend(QUrl address, QString model, LanguageModelServerLimits limits)
    : address_(std::move(address)), model_(std::move(model)), limits_(limits) {}

namespace {

// The text at choices[0].<part>.content, when every step on the way has the shape it should:
// a server may send anything, and reading a member of a number or an array throws.
std::optional<std::string> languageModelChoiceText(const nlohmann::json& answer, const char* part) {
    if (!answer.is_object()) return std::nullopt;
    const auto choices = answer.find("choices");
    if (choices == answer.end() || !choices->is_array() || choices->empty()) return std::nullopt;
    const nlohmann::json& first = choices->front();
    if (!first.is_object()) return std::nullopt;
    const auto member = first.find(part);
    if (member == first.end() || !member->is_object()) return std::nullopt;
    const auto content = member->find("content");
    if (content == member->end() || !content->is_string()) return std::nullopt;
    return content->get<std::string>();
}

}  // namespace

bool LanguageModelServerBackend::isLoopback(const QUrl& address) { return isLoopbackHost(address.host()); }

QUrl LanguageModelServerBackend::endpoint() const {
    QUrl url = address_;
    QString path = url.path();
    if (!path.endsWith(QStringLiteral("/chat/completions"))) {
        while (path.endsWith(u'/')) path.chop(1);
        if (!path.endsWith(QStringLiteral("/v1"))) path += QStringLiteral("/v1");
        url.setPath(path + QStringLiteral("/chat/completions"));
    }
    return url;
}

QString LanguageModelServerBackend::unavailableReason() const {
    if (address_.isEmpty() || !address_.isValid() || address_.host().isEmpty())
        return UnavailableDraftingBackend().unavailableReason();
    if (address_.scheme() != QStringLiteral("http") && address_.scheme() != QStringLiteral("https"))
        return QStringLiteral("The language-model server's address must start with http:// or https://. Change it in Settings.");
    if (!isLoopback(address_))
        return QStringLiteral("Veritrace Intelligence only talks to a language-model server on this computer (an address "
                              "such as http://127.0.0.1:8080). Change the address in Settings.");
    return {};
}

bool LanguageModelServerBackend::runsOnThisComputer() const { return unavailableReason().isEmpty(); }

DraftingOutcome LanguageModelServerBackend::respond(const DraftingRequest& request,
                                                    const std::function<void(const QString&)>& snapshot,
                                                    const std::function<bool()>& cancelled) {
    DraftingOutcome outcome;
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        outcome.error = reason;
        return outcome;
    }
    nlohmann::json body;
    body["model"] = model_.isEmpty() ? std::string("default") : model_.toStdString();
    body["stream"] = true;
    body["messages"] = nlohmann::json::array(
        {{{"role", "system"}, {"content", request.instructions.toStdString()}},
         {{"role", "user"}, {"content", request.prompt.toStdString()}}});
    const std::string payload = body.dump();

    // This runs on a worker thread with an event loop of its own.
    QNetworkAccessManager network;
    QNetworkRequest http(endpoint());
    http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    http.setRawHeader("Accept", "text/event-stream");
    // An answer as it is: Qt would inflate a compressed one out of sight of the caps below (the
    // stream's cap counts what reaches this reader), and one that inflates without end would only
    // end at the silence limit.
    http.setRawHeader("Accept-Encoding", "identity");
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.post(http, QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    // Reading follows parsing: while these bytes wait, Qt takes nothing more from the connection,
    // so a server sending lines faster than they are read waits on the connection instead of
    // filling memory.
    limitReadBuffer(reply, LanguageModelServerLimits::readBufferBytes);
    largestBacklog_ = 0;

    QEventLoop loop;
    QString text;
    QByteArray pending;
    qsizetype received = 0;
    bool streamed = false;
    int skippedEvents = 0;
    int readEvents = 0;
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer whole;
    whole.start();
    bool silent = false;
    bool overran = false;    // the whole request took too long
    bool unreadable = false;  // a line, a whole answer or all the bytes of a stream past their cap
    bool full = false;        // the answer reached its size cap: what came is kept
    const auto stopReading = [&] {
        if (reply->isRunning()) reply->abort();
    };
    const auto stopped = [&] { return full || unreadable || overran || silent || outcome.cancelled; };
    // The time limits, checked between lines as well as by the timer below: a server sending
    // short lines without end keeps the reader busy from one batch to the next.
    const auto outOfTime = [&] {
        if (!reply->isRunning()) return false;
        if (whole.elapsed() > limits_.request.count()) {
            overran = true;
        } else if (quiet.elapsed() > limits_.silence.count()) {
            silent = true;
        } else {
            return false;
        }
        stopReading();
        return true;
    };
    // Each snapshot is the whole text so far: handed on at most every snapshot interval (and
    // once more at the end), never once per event of a server that sends a character at a time.
    QElapsedTimer sinceSnapshot;
    bool unsent = false;
    const auto flush = [&] {
        if (!unsent) return;
        unsent = false;
        sinceSnapshot.start();
        if (snapshot) snapshot(text);
    };
    const auto offer = [&] {
        unsent = true;
        if (!sinceSnapshot.isValid() || sinceSnapshot.elapsed() >= LanguageModelServerLimits::snapshotInterval.count())
            flush();
    };
    auto takeLines = [&] {
        // Lines are read where they stand and the read ones dropped once at the end: dropping
        // each in turn would move the rest of the batch once per line.
        qsizetype from = 0;
        while (!stopped() && !outOfTime()) {
            const qsizetype end = pending.indexOf('\n', from);
            if (end < 0) {
                if (pending.size() - from > LanguageModelServerLimits::maxLineBytes) {
                    unreadable = true;
                    stopReading();
                }
                break;
            }
            if (end - from > LanguageModelServerLimits::maxLineBytes) {
                unreadable = true;
                stopReading();
                break;
            }
            const QByteArrayView line = QByteArrayView(pending).sliced(from, end - from).trimmed();
            from = end + 1;
            if (!line.startsWith("data:")) continue;
            streamed = true;
            const QByteArrayView data = line.sliced(5).trimmed();
            if (data == "[DONE]") continue;
            const auto chunk = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
            const auto piece = chunk.is_discarded() ? std::nullopt : languageModelChoiceText(chunk, "delta");
            // An event of any other shape (a number, a list, a choice that is not an object) is skipped.
            if (!piece) {
                ++skippedEvents;
                continue;
            }
            ++readEvents;
            if (piece->empty()) continue;
            text += QString::fromStdString(*piece);
            offer();
            if (text.size() >= LanguageModelServerLimits::maxAnswerCharacters) {
                text.truncate(LanguageModelServerLimits::maxAnswerCharacters);
                full = true;
                unsent = true;
                flush();
                stopReading();
            }
        }
        pending.remove(0, from);
    };
    // Every byte received counts against the stream's cap; false once it is past it.
    const auto take = [&](const QByteArray& bytes) {
        received += bytes.size();
        if (received > limits_.streamBytes) {
            unreadable = true;
            stopReading();
            return false;
        }
        pending += bytes;
        return true;
    };
    // Asked for the answer as it is, a server that compresses it anyway sends what cannot be read
    // here: it is refused as soon as its head arrives, before a byte of it is inflated or held (an
    // error answer is still told by its status).
    const auto refuseEncoded = [&] {
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (stopped() || coding.isEmpty() || coding == "identity") return false;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400) unreadable = true;
        stopReading();
        return true;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] { refuseEncoded(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        quiet.restart();
        if (stopped() || refuseEncoded()) return;
        largestBacklog_ = std::max(largestBacklog_.load(), pending.size() + static_cast<qsizetype>(reply->bytesAvailable()));
        if (!take(reply->readAll())) return;
        // A server that answers with one JSON body (no stream) is read whole at the end.
        if (reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QStringLiteral("event-stream")) ||
            pending.startsWith("data:")) {
            takeLines();
        } else if (pending.size() > LanguageModelServerLimits::maxLineBytes) {
            unreadable = true;
            stopReading();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled()) {
            outcome.cancelled = true;
            stopReading();
            return;
        }
        if (unsent && sinceSnapshot.elapsed() >= LanguageModelServerLimits::snapshotInterval.count()) flush();
        if (!stopped()) outOfTime();
    });
    poll.start(50);
    if (reply->isRunning()) loop.exec();
    poll.stop();

    if (outcome.cancelled) {
        outcome.text = text;
        reply->deleteLater();
        return outcome;
    }
    if (!stopped()) take(reply->readAll());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (full) {
        // Longer than any explanation: what came is the answer.
    } else if (overran) {
        outcome.error = QStringLiteral("The language-model server took longer than %1 seconds to answer.")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(limits_.request).count());
    } else if (silent) {
        outcome.error = QStringLiteral("The language-model server stopped answering.");
    } else if (unreadable) {
        outcome.error = unreadableAnswerMessage();
    } else if (reply->error() != QNetworkReply::NoError && status == 0) {
        outcome.error = QStringLiteral("Could not reach the language-model server at %1 (%2).")
                            .arg(address_.toString(), reply->errorString());
    } else if (status >= 400) {
        outcome.error = QStringLiteral("The language-model server answered with an error (HTTP %1).").arg(status);
    } else if (streamed || pending.startsWith("data:")) {
        pending += '\n';
        takeLines();
        flush();
        if (unreadable || (readEvents == 0 && skippedEvents > 0)) outcome.error = unreadableAnswerMessage();
    } else {
        const auto answer = nlohmann::json::parse(pending.constBegin(), pending.constEnd(), nullptr, false);
        const auto content = answer.is_discarded() ? std::nullopt : languageModelChoiceText(answer, "message");
        if (content) {
            text = QString::fromStdString(*content).left(LanguageModelServerLimits::maxAnswerCharacters);
            if (snapshot) snapshot(text);
        } else {
            outcome.error = unreadableAnswerMessage();
        }
    }
    outcome.text = text;
    reply->deleteLater();
    return outcome;
}

std::shared_ptr<DraftingBackend> draftingBackendFromSettings() {
    QSettings settings;
    const QString address = settings.value(LanguageModelServerBackend::addressKey()).toString().trimmed();
    if (address.isEmpty()) return std::make_shared<UnavailableDraftingBackend>();
    return std::make_shared<LanguageModelServerBackend>(QUrl(address), settings.value(LanguageModelServerBackend::modelKey()).toString());
}

}  // namespace zentra
