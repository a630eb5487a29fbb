/*
 * Turns failure messages held in the state into alerts. A change signal leads to schedule, which
 * queues one call of present, and present loops until both fields are empty. The two flags keep a
 * second run from being queued or started while one is pending or open.
 */
#include "app/shell/shell_alerts.h"

#include "app/shell/shell_dialogs.h"
#include "app/state/studio_state.h"

#include <QTimer>

namespace zentra {

ShellAlerts::ShellAlerts(StudioState& state, std::shared_ptr<ShellDialogs> dialogs, QWidget* window, QObject* parent)
    : QObject(parent), state_(state), dialogs_(std::move(dialogs)), window_(window) {
    connect(&state_, &StudioState::messagesChanged, this, &ShellAlerts::schedule);
    // A message set before the connection was made sent no signal here, so look once now.
    schedule();
}

void ShellAlerts::schedule() {
    if (scheduled_ || showing_ || (!state_.importError() && !state_.projectError())) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &ShellAlerts::present);
}

void ShellAlerts::present() {
    scheduled_ = false;
    showing_ = true;
    // Both alerts in turn; a message set while one is open is shown after it.
    while (state_.importError() || state_.projectError()) {
        const bool import = state_.importError().has_value();
        const QString message = import ? *state_.importError() : *state_.projectError();
        if (dialogs_) dialogs_->alert(window_, import ? QStringLiteral("Import") : QStringLiteral("Project"), message);
        auto& field = import ? state_.importError : state_.projectError;
        // Clear the field only if it still holds the text just shown: a newer message stays and
        // gets its own turn.
        if (field() == message) field.set(std::nullopt);
    }
    showing_ = false;
}

}  // namespace zentra
