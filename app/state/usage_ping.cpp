/*
 * Builds the ping address from the stored settings and hands it to the poster with an empty body.
 * Both track methods end in send, which asks isEnabled before it calls requestUrl, so on this path
 * no device identifier is derived or stored while pings are off. The settings store carries the
 * shared state between calls: host, agreement flag, fallback identifier and the once-only flag.
 */
#include "app/state/usage_ping.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

namespace zentra {

namespace {

// Fixed for every build and machine: the same machine always gives the same identifier, which
// cannot be matched to the id other programs derive from the same machine-id file.
constexpr char kSalt[] = "ZentraStudioDevice01";
// sizeof counts the closing zero byte, hence the minus one. A changed salt would give every
// machine a new identifier.
static_assert(sizeof(kSalt) - 1 == 20);

// The machine-id file is 33 bytes; anything much larger is not one.
constexpr qint64 kMaxMachineIdBytes = 256;

}  // namespace

UsagePing::UsagePing(std::shared_ptr<SettingsStore> settings, std::shared_ptr<NetworkPoster> poster,
                     QString machineIdPath)
    : settings_(std::move(settings)), poster_(std::move(poster)), machineIdPath_(std::move(machineIdPath)) {}

std::optional<QString> UsagePing::machineId() const {
    QFile file(machineIdPath_);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reading stops at the limit, so a larger file is cut, not refused. Trimming keeps a trailing
    // newline out of the hash.
    const QString text = QString::fromUtf8(file.read(kMaxMachineIdBytes)).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QString UsagePing::deviceID() const {
    if (const auto id = machineId()) {
        const QByteArray digest =
            QCryptographicHash::hash(id->toUtf8() + QByteArray(kSalt), QCryptographicHash::Sha256);
        return QString::fromLatin1(digest.toHex());
    }
    if (settings_) {
        const QString stored = settings_->value(kDeviceIdKey).toString();
        if (!stored.isEmpty()) return stored;
    }
    // Reached when neither the file nor the store gives an identifier. Without a store nothing can
    // be kept, so each call returns a different UUID.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (settings_) settings_->setValue(kDeviceIdKey, fresh);
    return fresh;
}

bool UsagePing::isEnabled() const {
    // trackFirstAnalysis relies on this null check when it uses settings_ directly.
    if (!settings_ || !poster_) return false;
    if (settings_->value(kHostKey).toString().trimmed().isEmpty()) return false;
    return settings_->value(kAgreementAcceptedKey).toBool();
}

std::optional<QUrl> UsagePing::requestUrl(const QString& product, const QString& event) const {
    if (!settings_) return std::nullopt;
    // Trailing slashes go because kPath begins with one; a host made only of slashes ends up empty
    // and gives no address.
    QString host = settings_->value(kHostKey).toString().trimmed();
    while (host.endsWith(u'/')) host.chop(1);
    if (host.isEmpty()) return std::nullopt;
    const QString text = host + kPath + QStringLiteral("?product=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(product)) + QStringLiteral("&event=") + event +
                         QStringLiteral("&device=") + deviceID();
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return url;
}

void UsagePing::send(const QString& product, const QString& event) const {
    if (!isEnabled()) return;
    if (const auto url = requestUrl(product, event)) poster_->post(*url, QByteArray(), kTimeoutMilliseconds);
}

void UsagePing::trackAppOpen(const QString& product) const { send(product, QStringLiteral("app_open")); }

void UsagePing::trackFirstAnalysis(const QString& product) const {
    if (!isEnabled()) return;
    if (settings_->value(kFirstAnalysisSentKey).toBool()) return;
    settings_->setValue(kFirstAnalysisSentKey, true);
    send(product, QStringLiteral("first_analysis"));
}

}  // namespace zentra
