#pragma once

// The anonymous usage ping: "app_open" each time the main window shows its shell, and
// "first_analysis" once per installation when the first finding is staged. Nothing is sent
// unless a ping host is configured (empty by default) and the user has accepted the agreement.
// The device identifier never carries the machine's own id: it is a salted SHA-256 of it, or a
// random UUID kept in the settings where the machine has no readable id.

#include "app/state/services.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace zentra {

class UsagePing {
public:
    static inline const QString kDeviceIdKey = QStringLiteral("vt.device.id");
    static inline const QString kFirstAnalysisSentKey = QStringLiteral("vt.analytics.firstAnalysisSent");
    // Scheme and host of the usage endpoint, for example "https://stats.example.org"; empty = off.
    static inline const QString kHostKey = QStringLiteral("vt.analytics.host");
    // The agreement-accepted flag the agreement screen writes (AgreementFlag::settingsKey()).
    static inline const QString kAgreementAcceptedKey = QStringLiteral("zentra.app.eulaAccepted");
    static inline const QString kPath = QStringLiteral("/api/track-download.php");
    static constexpr int kTimeoutMilliseconds = 8000;

    UsagePing(std::shared_ptr<SettingsStore> settings, std::shared_ptr<NetworkPoster> poster,
              QString machineIdPath = QStringLiteral("/etc/machine-id"));

    // The machine's id from the machine-id file, trimmed; nothing when absent or empty.
    std::optional<QString> machineId() const;
    // 64 lower-case hexadecimal digits, or the stored random UUID. Never empty.
    QString deviceID() const;
    // The ping address, or nothing while no host is configured or it does not form an address.
    std::optional<QUrl> requestUrl(const QString& product, const QString& event) const;
    // True when a ping may go out now: a host is set and the agreement was accepted.
    bool isEnabled() const;

    void trackAppOpen(const QString& product) const;
    // Sends at most once per installation; the flag is set before the request goes out, so a
    // ping that never arrives is not repeated. While pings are off nothing is sent or recorded.
    void trackFirstAnalysis(const QString& product) const;

private:
    void send(const QString& product, const QString& event) const;

    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<NetworkPoster> poster_;
    QString machineIdPath_;
};

}  // namespace zentra
