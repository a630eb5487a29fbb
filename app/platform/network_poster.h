#pragma once

// The real fire-and-forget web poster: one POST per call through a QNetworkAccessManager owned
// by the poster; replies are deleted when they finish or time out. postForStatus() reports the
// answer's HTTP status (0 without one) from the reply's finished signal, on the GUI thread.

#include "app/state/services.h"

#include <QObject>

class QNetworkAccessManager;

namespace zentra {

class QtNetworkPoster final : public NetworkPoster {
public:
    QtNetworkPoster();
    ~QtNetworkPoster() override;

    void post(const QUrl& url, const QByteArray& body, int timeoutMilliseconds) override;
    void postForStatus(const QUrl& url, const QByteArray& body, int timeoutMilliseconds,
                       std::function<void(int status)> done) override;

private:
    QNetworkAccessManager* manager_;
};

}  // namespace zentra
