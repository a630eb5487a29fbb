#include "app/shell/shell_bootstrap.h"

#include "app/state/shell_preferences.h"

namespace zentra::ShellBootstrap {

const QLoggingCategory& logCategory() {
    // Info and above are on; the desktop's logging rules can still turn the category off.
    static const QLoggingCategory category("org.veritrace.zentra.bootstrap", QtInfoMsg);
    return category;
}

void configure(const std::function<std::optional<QString>()>& setUp) {
    qCInfo(logCategory).noquote() << QStringLiteral("Veritrace Zentra launching — setting up the tip store.");
    if (const std::optional<QString> failure = setUp()) {
        qCCritical(logCategory).noquote() << QStringLiteral("Tip store set-up failed: %1").arg(*failure);
        return;
    }
    qCInfo(logCategory).noquote() << QStringLiteral("Tip store set up.");
}

void configure() { configure(TipStore::setUp); }

}  // namespace zentra::ShellBootstrap
