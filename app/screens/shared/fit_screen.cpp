/*
 * Supplies the callbacks that tie a fit result page to the window: looking up and adding findings
 * in the state, copying tables to the clipboard, seeding, and building the empty-data card.
 * Seeding is passed in, as it differs by screen.
 */
#include "app/screens/shared/fit_screen.h"

#include "app/report/report_clipboard.h"
#include "app/screens/shared/empty_data_view.h"

namespace zentra {

bool fitFindingIsStaged(const StudioState& state, const QString& title, const QString& apaSummary) {
    for (const ReportItem& item : state.reportItems()) {
        // Both texts must match, so a refit that changes the summary counts as a new finding.
        if (item.title == title && item.apaSummary == apaSummary) return true;
    }
    return false;
}

FitResultView::Actions fitActions(const ScreenContext& context, std::function<void()> seed) {
    StudioState& state = context.state;
    FitResultView::Actions actions;
    actions.isInReport = [&state](const QString& title, const QString& apaSummary) {
        return fitFindingIsStaged(state, title, apaSummary);
    };
    actions.addToReport = [&state](const ReportItem& item) { state.addToReport(item); };
    actions.copyTable = [](const ReportTable& table, const QString& caption) { ReportClipboard::copyTable(table, caption); };
    actions.seed = std::move(seed);
    // Pointers are taken out here because the callback outlives this call and should not hold the
    // context reference itself.
    CommandBus* bus = &context.bus;
    ImportEntry* entry = context.importEntry;
    actions.emptyData = [bus, entry](const QString& title, QWidget* parent) -> QWidget* {
        return new EmptyDataView(title, *bus, entry, parent);
    };
    return actions;
}

}  // namespace zentra
