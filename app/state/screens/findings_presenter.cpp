/*
 * Supplies the findings screen with its texts, staged rows and button states, and holds the rules
 * for confirming a replacement. Staged items and the report document are separate inputs: the
 * items drive the list, the pill, the tablet button and whether assembling is enabled, while the
 * document changes the assemble label. The asks-first functions decide whether a question is due,
 * and the question functions only word it, so a caller has to consult the first before showing the
 * second.
 */
#include "app/state/screens/findings_presenter.h"

#include "app/report/apa_format.h"

namespace zentra::FindingsPresenter {

// The list keeps a statistic whole by the report's own rule, so a summary wraps alike in both.
QString keptWhole(const QString& summary) { return APAFormat::keptWhole(summary); }

// A stored value of zero bytes counts as no document, just like no value at all.
bool documentExists(const std::optional<QByteArray>& stored) { return stored && !stored->isEmpty(); }

FindingsModel present(const QList<ReportItem>& items, bool hasDocument) {
    FindingsModel m;
    const qsizetype staged = items.size();
    m.eyebrow = QStringLiteral("REPORT");
    m.title = QStringLiteral("Findings");
    m.subtitle = QStringLiteral("Editable report. Format it in the panel on the right, like a word processor.");
    m.stagedPill = QString::number(staged) + QStringLiteral(" staged");
    m.hasDocument = hasDocument;
    m.showsStagedList = staged > 0;
    for (qsizetype i = 0; i < staged; ++i) {
        // Shown numbers start at 1. The last two flags tell whether a row has a neighbour above
        // and below: three rows give false/true, true/true and true/false, and a single row gives
        // false for both.
        m.stagedRows.push_back({QString::number(i + 1), items[i].title, keptWhole(items[i].apaSummary), i > 0, i + 1 < staged});
    }
    // Label and enabled state are independent, so a document with nothing staged yields a disabled
    // "Re-assemble".
    m.assembleLabel = hasDocument ? QStringLiteral("Re-assemble") : QStringLiteral("Assemble report");
    m.assembleEnabled = staged > 0;
    // These texts follow the staged count alone and are set even when a document exists.
    if (staged > 0) {
        m.emptyTitle = QStringLiteral("Ready to assemble");
        m.emptyDetail = QString::number(staged) +
                        QStringLiteral(" result(s) staged. Click Assemble report to build an editable document, then "
                                       "edit and export it.");
    } else {
        m.emptyTitle = QStringLiteral("Your report is empty");
        m.emptyDetail = QStringLiteral("Run an analysis, then click \"Add to report\" on the result. Staged results "
                                       "assemble into an editable report you can format and export.");
    }
    m.saveDraftHelp = QStringLiteral("Save your edited Findings document on this computer so you can reopen and keep "
                                     "editing. Not for the tablet.");
    m.openDraftHelp = QStringLiteral("Open a saved report draft from this computer");
    m.exportMenuLabel = QStringLiteral("PDF / Word…");
    m.showsTabletButton = !items.isEmpty();
    m.tabletHelp = QStringLiteral("Save a .zpk presentation packet for Podium Studio on your tablet");
    return m;
}

// Any existing document calls for the question, edited or not, whereas openDraftAsksFirst also
// requires edits.
bool assembleAsksFirst(bool hasDocument) { return hasDocument; }

// The edited flag changes only the title; the body and both button labels stay the same.
ReportQuestion reassembleQuestion(qsizetype stagedCount, bool edited) {
    return {edited ? QStringLiteral("Replace your edited report?") : QStringLiteral("Re-assemble report?"),
            QStringLiteral("This rebuilds the document from your ") + QString::number(stagedCount) +
                QStringLiteral(" staged result(s) and replaces any edits you made."),
            QStringLiteral("Re-assemble (replaces edits)"), QStringLiteral("Cancel")};
}

bool openDraftAsksFirst(bool hasDocument, bool edited) { return hasDocument && edited; }

ReportQuestion openDraftQuestion() {
    return {QStringLiteral("Replace your edited report?"),
            QStringLiteral("Opening a draft replaces the report you are editing, with all its edits. Save it as a "
                           "draft first to keep them."),
            QStringLiteral("Open draft (replaces edits)"), QStringLiteral("Cancel")};
}

// The flag affects labels only: the first entry reads "PDF…" in a menu and "PDF" on a button.
// Formats, symbols and file names are common to both, so a format added here reaches the export
// screen's buttons too. Keep each file name's extension in step with its format.
std::vector<ReportExportChoice> exportChoices(bool menuItems) {
    const QString dots = menuItems ? QStringLiteral("…") : QString();
    return {
        {ReportExportFormat::pdf, QStringLiteral("PDF") + dots, QStringLiteral("doc"), QStringLiteral("Veritrace-Report.pdf")},
        {ReportExportFormat::docx, QStringLiteral("Word (.docx)") + dots, QStringLiteral("doc.text"),
         QStringLiteral("Veritrace-Report.docx")},
        {ReportExportFormat::rtf, QStringLiteral("Rich Text (.rtf)") + dots, QStringLiteral("doc.append"),
         QStringLiteral("Veritrace-Report.rtf")},
        {ReportExportFormat::markdown, QStringLiteral("Markdown (.md)") + dots, QStringLiteral("text.quote"),
         QStringLiteral("Veritrace-Report.md")},
    };
}

}  // namespace zentra::FindingsPresenter
