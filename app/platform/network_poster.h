#pragma once

// The real fire-and-forget web poster: one POST per call through a QNetworkAccessManager owned
// by the poster; replies are read by nobody and deleted when they finish or time out.

#include "app/state/services.h"

#include <QObject>

class QNetworkAccessManager;

namespace zentra {

class QtNetworkPoster final : public NetworkPoster {
public:
    QtNetworkPoster();
    ~QtNetworkPoster() override;

    void post(const QUrl& url, const QByteArray& body, int timeoutMilliseconds) override;

private:
    QNetworkAccessManager* manager_;
};

}  // namespace zentra
