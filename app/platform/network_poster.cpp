#include "app/platform/network_poster.h"

#include "app/platform/bounded_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zentra {

QtNetworkPoster::QtNetworkPoster() : manager_(new QNetworkAccessManager()) {}

QtNetworkPoster::~QtNetworkPoster() { delete manager_; }

namespace {

// A post's answer is a status and a few words; nothing longer is read.
constexpr qsizetype kLargestPostReply = 64 * 1024;

QNetworkRequest jsonRequest(const QUrl& url, const QByteArray& body, int timeoutMilliseconds) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds);
    // No redirects: the ping goes to the configured host or nowhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

}  // namespace

void QtNetworkPoster::post(const QUrl& url, const QByteArray& body, int timeoutMilliseconds) {
    QNetworkReply* reply = manager_->post(jsonRequest(url, body, timeoutMilliseconds), body);
    boundReply(reply, {timeoutMilliseconds, kLargestPostReply});
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void QtNetworkPoster::postForStatus(const QUrl& url, const QByteArray& body, int timeoutMilliseconds,
                                    std::function<void(int status)> done) {
    QNetworkReply* reply = manager_->post(jsonRequest(url, body, timeoutMilliseconds), body);
    // The time limit is the whole request's: a server answering a byte at a time never goes
    // quiet for long enough to reach the transfer timeout.
    boundReply(reply, {timeoutMilliseconds, kLargestPostReply});
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        // A time-out, a broken connection or an endless answer counts as no answer, whatever
        // arrived before it.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool transportFailed = boundedReplyExceeded(reply) || (reply->error() != QNetworkReply::NoError &&
                                                                     reply->error() < QNetworkReply::ContentAccessDenied);
        reply->deleteLater();
        if (done) done(transportFailed || !status.isValid() ? 0 : status.toInt());
    });
}

}  // namespace zentra
