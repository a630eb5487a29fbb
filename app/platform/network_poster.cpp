#include "app/platform/network_poster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zentra {

QtNetworkPoster::QtNetworkPoster() : manager_(new QNetworkAccessManager()) {}

QtNetworkPoster::~QtNetworkPoster() { delete manager_; }

namespace {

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
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void QtNetworkPoster::postForStatus(const QUrl& url, const QByteArray& body, int timeoutMilliseconds,
                                    std::function<void(int status)> done) {
    QNetworkReply* reply = manager_->post(jsonRequest(url, body, timeoutMilliseconds), body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        // A time-out or a broken connection counts as no answer, whatever arrived before it.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool transportFailed = reply->error() != QNetworkReply::NoError &&
                                     reply->error() < QNetworkReply::ContentAccessDenied;
        reply->deleteLater();
        if (done) done(transportFailed || !status.isValid() ? 0 : status.toInt());
    });
}

}  // namespace zentra
