#include "app/platform/language_model_server.h"

#include "app/state/loopback_host.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace zentra {

LanguageModelServerBackend::LanguageModelServerBackend(QUrl address, QString model, std::chrono::milliseconds silenceLimit)
    : address_(std::move(address)), model_(std::move(model)), silenceLimit_(silenceLimit) {}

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
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.post(http, QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));

    QEventLoop loop;
    QString text;
    QByteArray pending;
    bool streamed = false;
    QElapsedTimer quiet;
    quiet.start();
    bool timedOut = false;
    auto takeLines = [&] {
        while (true) {
            const qsizetype end = pending.indexOf('\n');
            if (end < 0) return;
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.startsWith("data:")) continue;
            streamed = true;
            const QByteArray data = line.mid(5).trimmed();
            if (data == "[DONE]") continue;
            const auto chunk = nlohmann::json::parse(data.toStdString(), nullptr, false);
            if (chunk.is_discarded()) continue;
            const auto choices = chunk.value("choices", nlohmann::json::array());
            if (!choices.is_array() || choices.empty()) continue;
            const auto delta = choices[0].value("delta", nlohmann::json::object());
            if (delta.is_object() && delta.contains("content") && delta["content"].is_string()) {
                text += QString::fromStdString(delta["content"].get<std::string>());
                if (snapshot) snapshot(text);
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        quiet.restart();
        pending += reply->readAll();
        // A server that answers with one JSON body (no stream) is read whole at the end.
        if (reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QStringLiteral("event-stream")) ||
            pending.startsWith("data:"))
            takeLines();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled()) {
            outcome.cancelled = true;
            reply->abort();
        } else if (quiet.elapsed() > silenceLimit_.count()) {
            timedOut = true;
            reply->abort();
        }
    });
    poll.start(50);
    loop.exec();
    poll.stop();

    if (outcome.cancelled) {
        outcome.text = text;
        reply->deleteLater();
        return outcome;
    }
    pending += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        outcome.error = QStringLiteral("The language-model server stopped answering.");
    } else if (reply->error() != QNetworkReply::NoError && status == 0) {
        outcome.error = QStringLiteral("Could not reach the language-model server at %1 (%2).")
                            .arg(address_.toString(), reply->errorString());
    } else if (status >= 400) {
        outcome.error = QStringLiteral("The language-model server answered with an error (HTTP %1).").arg(status);
    } else if (streamed || pending.startsWith("data:")) {
        pending += '\n';
        takeLines();
    } else {
        const auto whole = nlohmann::json::parse(pending.toStdString(), nullptr, false);
        const auto choices = whole.is_object() ? whole.value("choices", nlohmann::json::array()) : nlohmann::json::array();
        if (choices.is_array() && !choices.empty() && choices[0].contains("message") &&
            choices[0]["message"].value("content", nlohmann::json()).is_string()) {
            text = QString::fromStdString(choices[0]["message"]["content"].get<std::string>());
            if (snapshot) snapshot(text);
        } else {
            outcome.error = QStringLiteral("The language-model server's answer could not be read.");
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
