// Staging findings and keeping the report document.

#include "app/state/studio_state.h"

#include "app/state/usage_ping.h"

namespace zentra {

void StudioState::addToReport(const ReportItem& item) {
    QList<ReportItem> items = reportItems();
    // The id is looked for across the whole list before the title and summary, so a finding
    // never ends up staged twice under one id.
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.size() && at < 0; ++i) {
        if (items[i].id == item.id) at = i;
    }
    for (qsizetype i = 0; i < items.size() && at < 0; ++i) {
        if (items[i].title == item.title && items[i].apaSummary == item.apaSummary) at = i;
    }
    const bool appended = at < 0;
    if (appended) {
        items.append(item);
    } else {
        items[at] = item;
    }
    reportItems.set(std::move(items));
    if (appended) UsagePing(services_.settings, services_.network).trackFirstAnalysis(QStringLiteral("zentra"));
}

void StudioState::flushReportEdits() {
    if (const auto editor = reportEditor_.lock()) editor->flushEdits();
}

void StudioState::assembleReport() {
    // The edits of the document being replaced are stored first, as they were before assembling.
    flushReportEdits();
    std::optional<QByteArray> bytes;
    if (services_.reportDocuments) {
        bytes = services_.reportDocuments->assemble(reportItems(), QString::fromStdString(dataset().name),
                                                    dataset().rowCount());
    }
    if (bytes && bytes->isEmpty()) bytes.reset();
    reportRTFData.set(std::move(bytes));
    reportEdited.set(false);
}

void StudioState::updateReportDocument(const std::optional<QByteArray>& bytes) {
    const bool present = bytes && !bytes->isEmpty();
    // One announcement for both fields: every screen and the window's chrome redraw once a store.
    const AnnouncementBatch batch(*this);
    reportRTFData.set(present ? bytes : std::nullopt);
    reportEdited.set(present);
}

void StudioState::moveReportItem(qsizetype from, qsizetype to) {
    QList<ReportItem> items = reportItems();
    if (from < 0 || to < 0 || from >= items.size() || to >= items.size() || from == to) return;
    items.move(from, to);
    reportItems.set(std::move(items));
}

void StudioState::removeReportItem(qsizetype index) {
    QList<ReportItem> items = reportItems();
    if (index < 0 || index >= items.size()) return;
    items.removeAt(index);
    reportItems.set(std::move(items));
}

}  // namespace zentra
