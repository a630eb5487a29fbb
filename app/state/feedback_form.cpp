/*
 * Keeps the feedback tab's texts and send state and posts them as JSON. canSend gates send, which
 * marks the form as busy and hands the request to the poster; the status code comes back through
 * finish, which ends the busy state. The endpoint is derived from the settings on each call, so a
 * changed address counts at once.
 */
#include "app/state/feedback_form.h"

#include "app/state/loopback_host.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace zentra {

FeedbackForm::FeedbackForm(QString product, QString appVersion, std::shared_ptr<SettingsStore> settings,
                           std::shared_ptr<NetworkPoster> poster, std::function<bool()> agreementAccepted,
                           QObject* parent)
    : QObject(parent),
      product_(std::move(product)),
      appVersion_(std::move(appVersion)),
      settings_(std::move(settings)),
      poster_(std::move(poster)),
      agreementAccepted_(std::move(agreementAccepted)) {}

QString FeedbackForm::notSetUpText() {
    return QStringLiteral("Feedback is not set up. Name a feedback address (https) in Settings to send feedback.");
}

QString FeedbackForm::failureText() { return QStringLiteral("Could not send. Check your connection and try again."); }

QString FeedbackForm::sentText() { return QStringLiteral("Sent. Thank you!"); }

// Only scheme, host and port of the setting matter: path, query and fragment are overwritten. An
// address typed without a scheme parses as a bare path, has no host and gives nothing.
std::optional<QUrl> FeedbackForm::endpoint() const {
    if (!settings_) return std::nullopt;
    const QString host = settings_->value(kHostKey).toString().trimmed();
    if (host.isEmpty()) return std::nullopt;
    QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // Plain http only to this machine (tests); anything that leaves it goes encrypted.
    const bool loopback = isLoopbackHost(url.host());
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback)) return std::nullopt;
    url.setPath(kPath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QByteArray FeedbackForm::requestBody() const {
    QJsonObject body;
    body.insert(QStringLiteral("product"), product_);
    body.insert(QStringLiteral("message"), message_.trimmed());
    body.insert(QStringLiteral("email"), email_.trimmed());
    body.insert(QStringLiteral("app_version"), appVersion_);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Without an agreementAccepted_ callback, the agreement is not part of the test.
bool FeedbackForm::canSend() const {
    return !sending_ && !message_.trimmed().isEmpty() && isSetUp() && poster_ &&
           (!agreementAccepted_ || agreementAccepted_());
}

void FeedbackForm::toggleOpen() {
    open_ = !open_;
    if (open_) {
        sent_ = false;
        error_.reset();
    }
    emit changed();
}

void FeedbackForm::setMessage(const QString& text) {
    if (text == message_) return;
    message_ = text;
    emit changed();
}

void FeedbackForm::setEmail(const QString& text) {
    if (text == email_) return;
    email_ = text;
    emit changed();
}

void FeedbackForm::send() {
    if (!canSend()) return;
    // canSend has just found a usable endpoint, which is why the value can be dereferenced below.
    const std::optional<QUrl> url = endpoint();
    // Set before the signal, so a listener that calls send() again from changed() is turned away
    // by canSend.
    sending_ = true;
    error_.reset();
    emit changed();
    // The answer may arrive after the form is destroyed; the callback then does nothing.
    QPointer<FeedbackForm> self(this);
    poster_->postForStatus(*url, requestBody(), timeout_, [self](int status) {
        if (self) self->finish(status);
    });
}

// Only 200 to 299 counts as sent, so a redirect such as 302 is a failure. On failure the message
// stays for another try; on success it is cleared while the email address remains.
void FeedbackForm::finish(int status) {
    sending_ = false;
    if (status >= 200 && status <= 299) {
        sent_ = true;
        message_.clear();
        // Tied to this form, so the timer does not fire once the form is gone. The user may have
        // closed the tab in the meantime, hence the check of open_.
        QTimer::singleShot(kCloseAfterSuccessMilliseconds, this, [this] {
            if (!open_) return;
            open_ = false;
            emit changed();
        });
    } else {
        error_ = failureText();
    }
    emit changed();
}

}  // namespace zentra
