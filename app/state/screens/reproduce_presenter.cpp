/*
 * Renders the active method record as label and value rows for display. Method, variable count,
 * missing-data rule, engine and time come from the record, the sample size comes from the data
 * set, and two rows are fixed text.
 */
#include "app/state/screens/reproduce_presenter.h"

#include "app/state/studio_state.h"
#include "core/model/method_file.h"

#include <QDateTime>

#include <chrono>

namespace zentra::ReproducePresenter {

std::vector<ReproduceRow> rows(const StudioState& state, const QLocale& locale) {
    const MethodFile record = state.activeMethodFile();
    // Counted in whole milliseconds since the epoch, the unit QDateTime accepts, then shown in the
    // machine's local time zone in the locale's short format.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(record.timestamp.time_since_epoch()).count();
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    return {
        {QStringLiteral("Method"), text(record.analysisType)},
        {QStringLiteral("Variables"), record.variablesUsed.empty() ? QStringLiteral("none selected")
                                                                   : QString::number(record.variablesUsed.size())},
        {QStringLiteral("Sample"), QString::number(state.dataset().rowCount()) + QStringLiteral(" cases")},
        {QStringLiteral("Missing data"), text(record.missingDataRule)},
        {QStringLiteral("Assumptions"), QStringLiteral("basic checks")},
        {QStringLiteral("Engine"), text(record.engineVersion)},
        {QStringLiteral("Timestamp"), locale.toString(stamp, QLocale::ShortFormat)},
        // The record is only shown here; nothing writes it to a file.
        {QStringLiteral("Method file"), QStringLiteral("not saved")},
    };
}

}  // namespace zentra::ReproducePresenter
