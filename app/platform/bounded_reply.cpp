#include "app/platform/bounded_reply.h"

#include <QNetworkReply>
#include <QTimer>
#include <QVariant>

namespace zentra {

namespace {

constexpr const char* kBoundedBodyProperty = "zentraBoundedBody";
constexpr const char* kBoundedExceededProperty = "zentraBoundedExceeded";

void abortBoundedReply(QNetworkReply* reply) {
    reply->setProperty(kBoundedExceededProperty, true);
    if (reply->isRunning()) reply->abort();
}

}  // namespace

void limitReadBuffer(QNetworkReply* reply, qint64 bytes) {
    reply->setReadBufferSize(bytes);
    // A request with a body starts from the event loop, and only then is the reply linked to the
    // thread that reads the connection: a size set before that never reaches it. Set again once
    // the request has started.
    QMetaObject::invokeMethod(reply, [reply, bytes] { reply->setReadBufferSize(bytes); }, Qt::QueuedConnection);
}

void boundReply(QNetworkReply* reply, ReplyLimits limits) {
    reply->setProperty(kBoundedBodyProperty, QByteArray());
    // One byte past the cap, whether the answer gives its length or comes in chunks: that byte is
    // what shows an answer is over it.
    limitReadBuffer(reply, limits.maxBytes + 1);
    auto* clock = new QTimer(reply);
    clock->setSingleShot(true);
    QObject::connect(clock, &QTimer::timeout, reply, [reply] { abortBoundedReply(reply); });
    clock->start(limits.wholeRequestMilliseconds);
    QObject::connect(reply, &QNetworkReply::finished, clock, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limits] {
        // Taken out of the property while it grows, so it is not copied on each piece.
        QByteArray body = reply->property(kBoundedBodyProperty).toByteArray();
        reply->setProperty(kBoundedBodyProperty, QVariant());
        body += reply->read(limits.maxBytes + 1 - body.size());
        const bool over = body.size() > limits.maxBytes;
        if (over) body.truncate(limits.maxBytes);
        reply->setProperty(kBoundedBodyProperty, body);
        if (over) abortBoundedReply(reply);
    });
}

QByteArray boundedBody(const QNetworkReply* reply) { return reply->property(kBoundedBodyProperty).toByteArray(); }

bool boundedReplyExceeded(const QNetworkReply* reply) { return reply->property(kBoundedExceededProperty).toBool(); }

}  // namespace zentra
