#include "app/platform/network_poster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zentra {

QtNetworkPoster::QtNetworkPoster() : manager_(new QNetworkAccessManager()) {}

QtNetworkPoster::~QtNetworkPoster() { delete manager_; }

void QtNetworkPoster::post(const QUrl& url, const QByteArray& body, int timeoutMilliseconds) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds);
    // No redirects: the ping goes to the configured host or nowhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = manager_->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

}  // namespace zentra
