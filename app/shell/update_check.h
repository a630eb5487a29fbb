#pragma once

// The update check: one service per process whose feed address is a user setting
// ("zentra.update.feedURL"). An empty address turns checking off; nothing goes over the network
// before the agreement is accepted.

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace zentra {

// The feed address to use: the stored text exactly as stored when it is not blank, else none.
QString updateFeedAddress(const QString& stored);

class UpdateCheck final : public QObject {
    Q_OBJECT
public:
    enum class Outcome { off, started };

    // The whole request's time limit and the largest feed read.
    static constexpr int kTimeoutMilliseconds = 15000;
    static constexpr qsizetype kLargestFeed = 1024 * 1024;

    static UpdateCheck& instance();
    static QString settingsKey();

    // Asks the feed now; "off" without a configured feed or before the agreement is accepted.
    Outcome checkNow();

signals:
    void feedReceived(const QByteArray& feed);
    void failed(const QString& reason);

private:
    QNetworkAccessManager* network_ = nullptr;
};

}  // namespace zentra
