/*
 * Sends one asynchronous GET for the configured feed. checkNow tests the address, the agreement
 * and the https scheme in that order and returns at once; the reply's finished handler later emits
 * either feedReceived or failed.
 */
#include "app/shell/update_check.h"

#include "app/platform/bounded_reply.h"
#include "app/shell/agreement_view.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

namespace zentra {

QString updateFeedAddress(const QString& stored) { return stored.trimmed().isEmpty() ? QString() : stored; }

UpdateCheck& UpdateCheck::instance() {
    static UpdateCheck check;
    return check;
}

QString UpdateCheck::settingsKey() { return QStringLiteral("zentra.update.feedURL"); }

UpdateCheck::Outcome UpdateCheck::checkNow() {
    const QString address = updateFeedAddress(QSettings().value(settingsKey()).toString());
    if (address.isEmpty() || !AgreementFlag::instance().isAccepted()) return Outcome::off;
    // updateFeedAddress returns the stored text with its outer spaces, so they come off here,
    // before parsing.
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return Outcome::off;
    // Made on the first check that gets this far, then reused; this object owns it.
    if (!network_) network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMilliseconds);
    QNetworkReply* reply = network_->get(request);
    // The whole request has the time limit, not only silence; a feed is small.
    boundReply(reply, {kTimeoutMilliseconds, kLargestFeed});
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Asked before error(), so a request that broke a limit gets this message whatever error
        // the reply also carries.
        if (boundedReplyExceeded(reply)) {
            emit failed(QStringLiteral("The update feed took too long or was too large."));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            emit failed(reply->errorString());
            return;
        }
        emit feedReceived(boundedBody(reply));
    });
    return Outcome::started;
}

}  // namespace zentra
