#pragma once

// The state of the feedback tab: a short message and an optional reply address, sent as one JSON
// POST to the feedback endpoint named in the settings. Nothing is sent while no endpoint is set
// (the default), while the endpoint is neither https nor a loopback address, or before the user
// has accepted the agreement. The body carries no device identifier, so a reply address is never
// tied to the anonymous usage identifier. Nothing is stored on disk.

#include "app/state/services.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zentra {

class FeedbackForm final : public QObject {
    Q_OBJECT
public:
    // Scheme and host of the feedback endpoint, for example "https://feedback.example.org"; empty = off.
    static inline const QString kHostKey = QStringLiteral("vt.feedback.host");
    static inline const QString kPath = QStringLiteral("/api/feedback.php");
    static constexpr int kTimeoutMilliseconds = 15000;
    static constexpr int kCloseAfterSuccessMilliseconds = 1600;

    FeedbackForm(QString product, QString appVersion, std::shared_ptr<SettingsStore> settings,
                 std::shared_ptr<NetworkPoster> poster, std::function<bool()> agreementAccepted,
                 QObject* parent = nullptr);

    // The endpoint address, or nothing while none is set or it is neither https nor loopback.
    std::optional<QUrl> endpoint() const;
    bool isSetUp() const { return endpoint().has_value(); }
    // The sentence shown instead of sending while no usable endpoint is set.
    static QString notSetUpText();
    static QString failureText();
    static QString sentText();

    QByteArray requestBody() const;

    bool isOpen() const { return open_; }
    const QString& message() const { return message_; }
    const QString& email() const { return email_; }
    bool isSending() const { return sending_; }
    bool wasSent() const { return sent_; }
    const std::optional<QString>& errorText() const { return error_; }
    bool canSend() const;

    // Opening clears the outcome of the previous send; the typed texts stay.
    void toggleOpen();
    void setMessage(const QString& text);
    void setEmail(const QString& text);
    void send();
    // Tests shorten the wait for an answer.
    void setTimeoutMilliseconds(int ms) { timeout_ = ms; }

signals:
    void changed();

private:
    void finish(int status);

    QString product_;
    QString appVersion_;
    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<NetworkPoster> poster_;
    std::function<bool()> agreementAccepted_;
    int timeout_ = kTimeoutMilliseconds;
    bool open_ = false;
    QString message_;
    QString email_;
    bool sending_ = false;
    bool sent_ = false;
    std::optional<QString> error_;
};

}  // namespace zentra
